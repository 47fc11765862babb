/*
 * Gives typed access to settings kept in a Defaults store. A table row per key holds its stored
 * name, type, fallback, change signal and whether the name is per user, and reading, writing and
 * signalling go through that row. Reads ask the store each time and convert what they find, taking
 * the fallback when it is absent or unreadable. For keys that are not per user, m_known holds the
 * last value seen: refresh compares it with the store to announce changes made elsewhere, and
 * write updates it so that its own change is not announced twice.
 */
#include "Core/AppSettings.h"

#include "Foundation/Defaults.h"

#include <QMetaType>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace vell {

namespace {

// Reads numbers and numeric text, so " 42 " gives 42. A boolean is not taken as a number, and
// "inf" or "nan", which Qt does parse, are turned away by the finite check. Going through double
// means that integers beyond 2^53 can lose their last digits.
std::optional<double> settingNumber(const QVariant& raw)
{
    bool ok = false;
    double number = 0.0;
    switch (raw.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        number = raw.toDouble(&ok);
        break;
    case QMetaType::QString:
        number = raw.toString().trimmed().toDouble(&ok);
        break;
    default:
        return std::nullopt;
    }
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// What is stored or passed, read as the key's type; none when it is not of it.
// The settings file reads every boolean and number back as text, and a
// launch argument is text: both are read as the defaults always read them.
std::optional<QVariant> settingOfType(AppSettings::Type type, const QVariant& raw)
{
    if (!raw.isValid())
        return std::nullopt;
    switch (type) {
    case AppSettings::Type::boolean: {
        if (raw.typeId() == QMetaType::Bool)
            return raw;
        // Words are compared without regard to case or outer spaces. Other text falls through to
        // the number test, so "1" is true and "0" is false, while "on" is neither and leaves the
        // caller with the fallback.
        if (raw.typeId() == QMetaType::QString) {
            const QString word = raw.toString().trimmed().toLower();
            if (word == QLatin1String("true") || word == QLatin1String("yes"))
                return QVariant(true);
            if (word == QLatin1String("false") || word == QLatin1String("no"))
                return QVariant(false);
        }
        if (auto number = settingNumber(raw))
            return QVariant(*number != 0.0);
        return std::nullopt;
    }
    case AppSettings::Type::integer: {
        auto number = settingNumber(raw);
        if (!number)
            return std::nullopt;
        // Out-of-range numbers saturate instead of wrapping.
        constexpr double kMost = 9.2e18;
        const double clamped = std::clamp(std::trunc(*number), -kMost, kMost);
        return QVariant(static_cast<qlonglong>(clamped));
    }
    case AppSettings::Type::text:
        // Numbers are accepted as their text, since a value such as 12 may have been stored as a
        // number; it reads as "12". Booleans and byte arrays are refused.
        switch (raw.typeId()) {
        case QMetaType::QString:
            return raw;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return QVariant(raw.toString());
        default:
            return std::nullopt;
        }
    case AppSettings::Type::bytes:
        if (raw.typeId() == QMetaType::QByteArray)
            return raw;
        return std::nullopt;
    }
    return std::nullopt;
}

// Narrows by clamping, so 3000000000 becomes 2147483647 instead of a negative number.
int settingAsInt(qlonglong value)
{
    return static_cast<int>(
        std::clamp<qlonglong>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

// The rows must stand in the order of the Key enumeration, because entry and m_known both use the
// key's number as an index; a row out of place would make one key read and signal another. The
// names are what the store holds, so renaming one loses the values already saved under it. Integer
// fallbacks are written as qlonglong, the type a converted value has, so that comparisons see
// equal types.
const std::array<AppSettings::Entry, AppSettings::kKeyCount>& AppSettings::table()
{
    static const std::array<Entry, kKeyCount> entries { {
        { Key::accentChoice, "vellAccentChoice", Type::text, QStringLiteral("amber"),
            &AppSettings::accentChoiceChanged },
        { Key::appearanceMode, "vellAppearanceMode", Type::text, QStringLiteral("system"),
            &AppSettings::appearanceModeChanged },
        { Key::desktopComputerUseEnabled, "desktopComputerUseEnabled", Type::boolean, false,
            &AppSettings::desktopComputerUseEnabledChanged },
        { Key::keepInTaskBarWhenClosed, "showDockIconWhenMainWindowClosed", Type::boolean, false,
            &AppSettings::keepInTaskBarWhenClosedChanged },
        { Key::receiveBetaUpdates, "receiveBetaUpdates", Type::boolean, false,
            &AppSettings::receiveBetaUpdatesChanged },
        { Key::dictationHotkey, "dictationHotkey", Type::text, QStringLiteral("right_command"),
            &AppSettings::dictationHotkeyChanged },
        { Key::dictationHandsFreeHotkey, "dictationHandsFreeHotkey", Type::text, QString(),
            &AppSettings::dictationHandsFreeHotkeyChanged },
        { Key::dictationCleanupLevel, "dictationCleanupLevel", Type::text, QStringLiteral("light"),
            &AppSettings::dictationCleanupLevelChanged },
        { Key::dictationAICleanup, "dictationAICleanup", Type::boolean, true, &AppSettings::dictationAICleanupChanged },
        { Key::dictationContextAwareFormatting, "dictationContextAwareFormatting", Type::boolean, true,
            &AppSettings::dictationContextAwareFormattingChanged },
        { Key::dictationEnabled, "dictationEnabled", Type::boolean, true, &AppSettings::dictationEnabledChanged },
        { Key::dictationLanguages, "dictationLanguages", Type::bytes, QByteArray(),
            &AppSettings::dictationLanguagesChanged },
        { Key::transcriptionLanguage, "transcriptionLanguage", Type::text, QStringLiteral("multi"),
            &AppSettings::transcriptionLanguageChanged },
        { Key::dictationTranslationTargetLanguage, "dictationTranslationTargetLanguage", Type::text, QString(),
            &AppSettings::dictationTranslationTargetLanguageChanged },
        { Key::pendingMagicLinkRequestedAt, "pendingMagicLinkRequestedAt", Type::integer, qlonglong(0),
            &AppSettings::pendingMagicLinkRequestedAtChanged },
        { Key::onboardingV5PreAuthCompleted, "nativeOnboardingV5PreAuthCompleted", Type::boolean, false,
            &AppSettings::onboardingV5PreAuthCompletedChanged },
        { Key::onboardingV5PreAuthCurrentPage, "nativeOnboardingV5PreAuthCurrentPage", Type::integer, qlonglong(0),
            &AppSettings::onboardingV5PreAuthCurrentPageChanged },
        { Key::onboardingV5PostAuthCurrentPage, "nativeOnboardingV5PostAuthCurrentPage", Type::integer, qlonglong(0),
            &AppSettings::onboardingV5PostAuthCurrentPageChanged },
        { Key::onboardingV5PostAuthCompleted, "nativeOnboardingV5PostAuthCompleted.", Type::boolean, false,
            &AppSettings::onboardingV5PostAuthCompletedChanged, true },
        { Key::onboardingV4Completed, "nativeOnboardingV4Completed", Type::boolean, false,
            &AppSettings::onboardingV4CompletedChanged },
        { Key::onboardingV4CurrentPage, "nativeOnboardingV4CurrentPage", Type::integer, qlonglong(0),
            &AppSettings::onboardingV4CurrentPageChanged },
        { Key::onboardingV3Completed, "nativeOnboardingV3Completed", Type::boolean, false,
            &AppSettings::onboardingV3CompletedChanged },
        { Key::onboardingV2Completed, "nativeOnboardingV2Completed", Type::boolean, false,
            &AppSettings::onboardingV2CompletedChanged },
        { Key::onboardingMicAcknowledged, "onboardingMicAcknowledged", Type::boolean, false,
            &AppSettings::onboardingMicAcknowledgedChanged },
        { Key::onboardingSystemAudioSetupCompleted, "onboardingSystemAudioSetupCompleted", Type::boolean, false,
            &AppSettings::onboardingSystemAudioSetupCompletedChanged },
    } };
    return entries;
}

const AppSettings::Entry& AppSettings::entry(Key key)
{
    // The checked access throws for a key without a row instead of reading past the table.
    return table().at(static_cast<std::size_t>(key));
}

// The user's id is appended directly, and the separator is part of the name in the table: for the
// user "u1" the key onboardingV5PostAuthCompleted becomes
// "nativeOnboardingV5PostAuthCompleted.u1".
QString AppSettings::storedName(Key key, const QString& userId)
{
    const Entry& found = entry(key);
    QString name = QString::fromLatin1(found.name);
    if (found.perUser)
        name += userId;
    return name;
}

AppSettings::AppSettings(Defaults& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    m_known.reserve(kKeyCount);
    // Per-user keys get an invalid placeholder rather than being skipped, which keeps each
    // position equal to its key's number. These first readings emit no signal.
    for (const Entry& one : table())
        m_known.push_back(one.perUser ? QVariant() : value(one.key));
}

QVariant AppSettings::value(Key key, const QString& userId) const
{
    const Entry& found = entry(key);
    // Without a user the name would be only the bare prefix, so the store is not asked.
    if (found.perUser && userId.isEmpty())
        return found.fallback;
    return settingOfType(found.type, m_store.value(storedName(key, userId))).value_or(found.fallback);
}

bool AppSettings::isSet(Key key, const QString& userId) const
{
    if (entry(key).perUser && userId.isEmpty())
        return false;
    // Tests the raw value before any conversion: a boolean key holding "on" counts as set although
    // value returns its fallback.
    return m_store.value(storedName(key, userId)).isValid();
}

bool AppSettings::isStored(Key key, const QString& userId) const
{
    if (entry(key).perUser && userId.isEmpty())
        return false;
    return m_store.hasStoredObject(storedName(key, userId));
}

// Stores the value, or removes it when the variant is invalid, and signals only if the value as
// read has changed. Both readings go through the conversion, so writing "yes" over a stored true
// stays silent, and so does storing a value equal to the fallback where nothing was set.
void AppSettings::write(Key key, const QVariant& newValue, const QString& userId)
{
    const Entry& found = entry(key);
    // A per-user key without its user has no name of its own.
    if (found.perUser && userId.isEmpty())
        return;
    const QVariant before = value(key, userId);
    if (newValue.isValid())
        m_store.setValue(storedName(key, userId), newValue);
    else
        m_store.remove(storedName(key, userId));
    const QVariant after = value(key, userId);
    // Updated before the signal goes out, so that a slot calling refresh does not find the same
    // change again.
    if (!found.perUser)
        m_known[static_cast<std::size_t>(key)] = after;
    if (after != before)
        Q_EMIT(this->*found.changed)();
}

void AppSettings::reset(Key key, const QString& userId)
{
    // An invalid variant makes write remove the entry; observers hear of it only if the removed
    // value differed from the one read afterwards.
    write(key, QVariant(), userId);
}

// Announces the differences between the store and the last values seen. Per-user keys have no
// remembered value to compare, so their signal goes out on every call, and its observers must cope
// with hearing it when nothing changed.
void AppSettings::refresh()
{
    for (const Entry& one : table()) {
        if (one.perUser)
            continue;
        const QVariant now = value(one.key);
        QVariant& known = m_known[static_cast<std::size_t>(one.key)];
        if (now == known)
            continue;
        // Remembered before emitting, so that a refresh started from a slot does not announce this
        // key twice.
        known = now;
        Q_EMIT(this->*one.changed)();
    }
    // A per-user key may have changed for any user.
    Q_EMIT onboardingV5PostAuthCompletedChanged();
}

QString AppSettings::text(Key key) const
{
    return value(key).toString();
}

bool AppSettings::flag(Key key, const QString& userId) const
{
    const QVariant found = value(key, userId);
    // Boolean keys arrive here as Bool; the second form lets an integer key be read as a flag,
    // with zero as false.
    return found.typeId() == QMetaType::Bool ? found.toBool() : found.toLongLong() != 0;
}

void AppSettings::setFlag(Key key, bool on, const QString& userId)
{
    write(key, on, userId);
}

int AppSettings::integer(Key key) const
{
    return settingAsInt(value(key).toLongLong());
}

void AppSettings::setInteger(Key key, int newValue)
{
    write(key, newValue);
}

AccentChoice AppSettings::accentChoice() const
{
    // The store accepts any text for this key, so a name the design system does not know, not just
    // a missing one, ends as amber here.
    return design::accentFromRawValue(text(Key::accentChoice)).value_or(AccentChoice::amber);
}

void AppSettings::setAccentChoice(AccentChoice choice)
{
    write(Key::accentChoice, design::rawValue(choice));
}

AppearanceMode AppSettings::appearanceMode() const
{
    return design::appearanceFromRawValue(text(Key::appearanceMode)).value_or(AppearanceMode::system);
}

void AppSettings::setAppearanceMode(AppearanceMode mode)
{
    write(Key::appearanceMode, design::rawValue(mode));
}

bool AppSettings::desktopComputerUseEnabled() const
{
    return flag(Key::desktopComputerUseEnabled);
}

void AppSettings::setDesktopComputerUseEnabled(bool enabled)
{
    write(Key::desktopComputerUseEnabled, enabled);
}

bool AppSettings::keepInTaskBarWhenClosed() const
{
    // The stored name is "showDockIconWhenMainWindowClosed", which differs from the key's name.
    return flag(Key::keepInTaskBarWhenClosed);
}

void AppSettings::setKeepInTaskBarWhenClosed(bool show)
{
    write(Key::keepInTaskBarWhenClosed, show);
}

bool AppSettings::receiveBetaUpdates() const
{
    return flag(Key::receiveBetaUpdates);
}

void AppSettings::setReceiveBetaUpdates(bool receive)
{
    write(Key::receiveBetaUpdates, receive);
}

std::int64_t AppSettings::pendingMagicLinkRequestedAt() const
{
    // Reads the 64-bit value directly, because integer would clamp seconds above 2147483647.
    return value(Key::pendingMagicLinkRequestedAt).toLongLong();
}

void AppSettings::setPendingMagicLinkRequestedAt(std::int64_t seconds)
{
    write(Key::pendingMagicLinkRequestedAt, qlonglong(seconds));
}

} // namespace vell

#include "moc_AppSettings.cpp"
