/*
 * Words dates for display in two ways: as an age in English or Russian, counted in the largest
 * unit that fits, and as a short date and time in a given locale.
 */
#include "Chat/CompanionText.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <array>
#include <chrono>
#include <cstdint>

namespace vell::companiontext {

bool isRussian(const QString& localeIdentifier)
{
    return localeIdentifier.toLower().startsWith(QLatin1String("ru"));
}

namespace {

// 0: one (1, 21, 31 …), 1: few (2–4, 22–24 …), 2: many (the rest).
int russianPluralForm(std::int64_t n)
{
    // The last two digits are needed for the teens: 21 is "one" but 11 is "many", 22 is "few" but
    // 112 is "many".
    const std::int64_t mod10 = n % 10;
    const std::int64_t mod100 = n % 100;
    if (mod10 == 1 && mod100 != 11)
        return 0;
    if (mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14))
        return 1;
    return 2;
}

struct Unit {
    std::int64_t seconds;
    const char* english; // abbreviated, singular and plural alike unless `englishPlural`
    const char* englishPlural;
    // Indexed by russianPluralForm, so the order must stay one, few, many.
    std::array<const char*, 3> russian;
};

// From the largest down; the first unit that fits at least once is taken.
constexpr std::array<Unit, 7> kUnits { {
    { 365 * 86400, "yr.", "yr.", { "г.", "г.", "л." } },
    { 30 * 86400, "mo.", "mo.", { "мес.", "мес.", "мес." } },
    { 7 * 86400, "wk.", "wk.", { "нед.", "нед.", "нед." } },
    { 86400, "day", "days", { "дн.", "дн.", "дн." } },
    { 3600, "hr.", "hr.", { "ч", "ч", "ч" } },
    { 60, "min.", "min.", { "мин.", "мин.", "мин." } },
    { 1, "sec.", "sec.", { "сек.", "сек.", "сек." } },
} };

} // namespace

QString relativeDate(Timestamp date, Timestamp now, bool russian)
{
    const auto distance = std::chrono::duration<double>(date - now).count();
    // A date in the future also reads "just now". Past this line at least one whole second has
    // elapsed, so the seconds row matches if no larger one does.
    if (distance > -1.0)
        return pick(russian, QStringLiteral("just now"), QStringLiteral("только что"));
    const auto elapsed = static_cast<std::int64_t>(-distance);
    for (const Unit& unit : kUnits) {
        // Rounds down: 90 seconds give "1 min. ago", 13 days "1 wk. ago", and 364 days "12 mo.
        // ago" because a month counts as 30 days and a year as 365.
        const std::int64_t count = elapsed / unit.seconds;
        if (count < 1)
            continue;
        const QString number = QString::number(count);
        if (russian)
            return number + QLatin1Char(' ')
                + QString::fromUtf8(unit.russian[static_cast<std::size_t>(russianPluralForm(count))])
                + QStringLiteral(" назад");
        return number + QLatin1Char(' ') + QLatin1String(count == 1 ? unit.english : unit.englishPlural)
            + QStringLiteral(" ago");
    }
    return {};
}

QString shortDateTime(Timestamp date, const QString& localeIdentifier)
{
    const auto msecs = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    // The time is shown in the computer's zone; the locale decides only the format.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::systemTimeZone());
    const QLocale locale(localeIdentifier.isEmpty() ? QStringLiteral("en_US") : localeIdentifier);
    return locale.toString(local, QLocale::ShortFormat);
}

} // namespace vell::companiontext
