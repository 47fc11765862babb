#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <optional>

namespace vell {

// The interface-language choice: follow the system, English or Russian.
// Behaves like an enumeration (switch over it, compare it) and carries the
// one rule that says whether its texts are the Russian ones (see Translations).
class SupportedLanguage final {
public:
    enum Value { followSystem, english, russian };

    constexpr SupportedLanguage() = default;
    constexpr SupportedLanguage(Value value) // NOLINT(google-explicit-constructor): an enumeration's case
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; } // NOLINT(google-explicit-constructor)
    constexpr Value value() const { return m_value; }

    // Every case, in this order.
    static constexpr std::array<Value, 3> allCases() { return { followSystem, english, russian }; }

    // "system", "en", "ru"; also the identifier of a case.
    QString rawValue() const;
    QString id() const { return rawValue(); }
    // Exactly "system", "en" or "ru" (case-sensitive); anything else is nullopt.
    static std::optional<SupportedLanguage> fromRawValue(QStringView raw);

    // "Follow system", "English", and Russian written in Russian.
    QString nativeName() const;
    // The picker's label: the follow-system case is localised, the others are
    // their native names.
    QString displayName() const;

    // Whether texts are shown in Russian. Follow-system looks only at the
    // first of the system's preferred languages, read anew at each call.
    bool isRussian() const;
    bool isRussian(const QStringList& preferredLanguages) const;

    // The user's preferred interface languages, most preferred first
    // (QLocale::system().uiLanguages(), unless a test replaced the source).
    static QStringList preferredLanguages();
    using PreferredLanguagesSource = QStringList (*)();
    // Replaces where preferredLanguages() reads from; nullptr restores the
    // system. Returns the previous source. For tests.
    static PreferredLanguagesSource setPreferredLanguagesSource(PreferredLanguagesSource source);

private:
    Value m_value = followSystem;
};

} // namespace vell

Q_DECLARE_METATYPE(vell::SupportedLanguage)
