/*
 * Supplies the panel's language test and its date wording, driven by the locale identifier or
 * language flag the caller passes in. The relative phrase walks a table of units, while the
 * absolute form leaves the layout to QLocale.
 */
#include "Companion/CompanionText.h"

#include "Foundation/Text/Translations.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <limits>

namespace vell::companiontext {

// "ru", "RU" and "ru_RU" all match; an empty identifier does not, so it counts as English.
bool isRussian(const QString& localeIdentifier)
{
    return localeIdentifier.toLower().startsWith(QLatin1String("ru"));
}

namespace {

struct Unit {
    std::int64_t seconds;
    // Abbreviated; "day" alone has an English plural of its own.
    const char* one;
    // Null where `one` serves for every count.
    const char* other;
};

// From the largest down; the first unit that fits at least once is taken.
constexpr std::array<Unit, 7> kUnits { {
    { 365 * 86400, QT_TRANSLATE_N_NOOP("CompanionText", "%n yr. ago"), nullptr },
    { 30 * 86400, QT_TRANSLATE_N_NOOP("CompanionText", "%n mo. ago"), nullptr },
    { 7 * 86400, QT_TRANSLATE_N_NOOP("CompanionText", "%n wk. ago"), nullptr },
    { 86400, QT_TRANSLATE_N_NOOP("CompanionText", "%n day ago"), QT_TRANSLATE_N_NOOP("CompanionText", "%n days ago") },
    { 3600, QT_TRANSLATE_N_NOOP("CompanionText", "%n hr. ago"), nullptr },
    { 60, QT_TRANSLATE_N_NOOP("CompanionText", "%n min. ago"), nullptr },
    { 1, QT_TRANSLATE_N_NOOP("CompanionText", "%n sec. ago"), nullptr },
} };

} // namespace

QString relativeDate(Timestamp date, Timestamp now, bool russian)
{
    const Translations::In texts = companiontext::texts(russian);
    const auto distance = std::chrono::duration<double>(date - now).count();
    if (distance > -1.0)
        return texts.translate("CompanionText", "just now");
    // Drops the fraction, so 59.9 seconds counts as 59. The check above leaves at least 1 here, so
    // the one-second unit at the end of the table is sure to fit.
    const auto elapsed = static_cast<std::int64_t>(-distance);
    for (const Unit& unit : kUnits) {
        // Rounds down: 13 days is 1123200 / 604800 = 1, shown as one week.
        const std::int64_t count = elapsed / unit.seconds;
        if (count < 1)
            continue;
        // The translation call takes an int, so a larger count is capped rather than wrapped.
        const int n = static_cast<int>(std::min<std::int64_t>(count, std::numeric_limits<int>::max()));
        return texts.translate("CompanionText", count == 1 || !unit.other ? unit.one : unit.other, nullptr, n);
    }
    return {};
}

QString shortDateTime(Timestamp date, const QString& localeIdentifier)
{
    const auto msecs = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::systemTimeZone());
    const QLocale locale(localeIdentifier.isEmpty() ? QStringLiteral("en_US") : localeIdentifier);
    return locale.toString(local, QLocale::ShortFormat);
}

} // namespace vell::companiontext
