#pragma once

#include "Foundation/Error.h"

#include <QString>

namespace vell {

// The frame error of an event stream. The assistant and clean-up streams each
// have their own type with the same three cases and texts.
class StreamFrameError : public Error {
public:
    enum class Kind { malformedFrame, malformedPayload, unknownEventType };

    Kind kind() const { return m_kind; }
    // malformedFrame: the detail; malformedPayload: the event type;
    // unknownEventType: the event name.
    const QString& detail() const { return m_detail; }
    // malformedPayload: the decoder's own description of its failure.
    const QString& underlyingDescription() const { return m_underlying; }

    QString localizedDescription() const override;
    int code() const override { return static_cast<int>(m_kind); }

protected:
    StreamFrameError(Kind kind, QString detail, QString underlying = {})
        : m_kind(kind)
        , m_detail(std::move(detail))
        , m_underlying(std::move(underlying))
    {
    }

private:
    Kind m_kind;
    QString m_detail;
    QString m_underlying;
};

class CompanionStreamError final : public StreamFrameError {
public:
    CompanionStreamError(Kind kind, QString detail, QString underlying = {})
        : StreamFrameError(kind, std::move(detail), std::move(underlying))
    {
    }
    QString typeName() const override { return QStringLiteral("CompanionStreamError"); }
};

class DictationCleanupStreamError final : public StreamFrameError {
public:
    DictationCleanupStreamError(Kind kind, QString detail, QString underlying = {})
        : StreamFrameError(kind, std::move(detail), std::move(underlying))
    {
    }
    QString typeName() const override { return QStringLiteral("DictationCleanupStreamError"); }
};

} // namespace vell
