/*
 * Describes a minted config that did not match the request, with the expected and actual values
 * side by side. One of two factories picks the kind and fills only the fields that belong to it,
 * and the rest keep their empty defaults, so callers should look at kind() before reading the
 * accessors.
 */
#pragma once

#include "Foundation/Error.h"

#include <QString>
#include <optional>

namespace vell {

// Why the session-config cache refused a minted config.
class RealtimeTranscriptionSessionConfigVaultError final : public Error {
public:
    // The order matters: code() and the description use the numeric value, 0 for
    // unexpectedLanguage and 1 for unexpectedProvider.
    enum class Kind { unexpectedLanguage, unexpectedProvider };

    static RealtimeTranscriptionSessionConfigVaultError unexpectedLanguage(QString expected, QString actual)
    {
        RealtimeTranscriptionSessionConfigVaultError error(Kind::unexpectedLanguage);
        error.m_expectedLanguage = std::move(expected);
        error.m_actualLanguage = std::move(actual);
        return error;
    }
    // One error covers a mismatch in provider, model or both; comparing the expected and actual
    // values shows which.
    static RealtimeTranscriptionSessionConfigVaultError unexpectedProvider(std::optional<QString> expectedProvider,
        std::optional<QString> expectedModel, QString actualProvider, QString actualModel)
    {
        RealtimeTranscriptionSessionConfigVaultError error(Kind::unexpectedProvider);
        error.m_expectedProvider = std::move(expectedProvider);
        error.m_expectedModel = std::move(expectedModel);
        error.m_actualProvider = std::move(actualProvider);
        error.m_actualModel = std::move(actualModel);
        return error;
    }

    Kind kind() const { return m_kind; }
    const QString& expectedLanguage() const { return m_expectedLanguage; }
    const QString& actualLanguage() const { return m_actualLanguage; }
    const std::optional<QString>& expectedProvider() const { return m_expectedProvider; }
    const std::optional<QString>& expectedModel() const { return m_expectedModel; }
    const QString& actualProvider() const { return m_actualProvider; }
    const QString& actualModel() const { return m_actualModel; }

    // No text of its own: the generic sentence of an error of this type.
    QString localizedDescription() const override
    {
        // For unexpectedProvider the sentence ends in "error 1.)". The languages, provider and
        // model are left out, so a log that needs them must use the accessors.
        return QStringLiteral(
            "The operation couldn't be completed. (RealtimeTranscriptionSessionConfigVaultError error %1.)")
            .arg(int(m_kind));
    }
    QString typeName() const override { return QStringLiteral("RealtimeTranscriptionSessionConfigVaultError"); }
    int code() const override { return static_cast<int>(m_kind); }

    // Compares every field whatever the kind; those the kind does not use are at their defaults on
    // both sides and so compare equal.
    friend bool operator==(
        const RealtimeTranscriptionSessionConfigVaultError& a, const RealtimeTranscriptionSessionConfigVaultError& b)
    {
        return a.m_kind == b.m_kind && a.m_expectedLanguage == b.m_expectedLanguage
            && a.m_actualLanguage == b.m_actualLanguage && a.m_expectedProvider == b.m_expectedProvider
            && a.m_expectedModel == b.m_expectedModel && a.m_actualProvider == b.m_actualProvider
            && a.m_actualModel == b.m_actualModel;
    }

private:
    // Private, so that a new error starts in a factory that also sets its payload.
    explicit RealtimeTranscriptionSessionConfigVaultError(Kind kind)
        : m_kind(kind)
    {
    }

    Kind m_kind;
    QString m_expectedLanguage;
    QString m_actualLanguage;
    // Without a value, the caller had set no demand for the provider; the same holds for the model
    // below.
    std::optional<QString> m_expectedProvider;
    std::optional<QString> m_expectedModel;
    QString m_actualProvider;
    QString m_actualModel;
};

} // namespace vell
