/*
 * Turns an inbox row from the service into the strings, icon name and tone that one list row
 * displays. The constructor does the work once through the static helpers, each of which reads the
 * source row or a single value and shares no state with the others. The words come translated at
 * that moment, so a row built before a language change keeps its old texts until it is built
 * again.
 */
#include "Inbox/InboxDisplayRow.h"

#include "Design/DesignSystem.h"
#include "Inbox/InboxText.h"
#include "Inbox/InboxTr.h"
#include "Library/RecordWords.h"

#include <QDateTime>
#include <QStringList>

namespace vell {

InboxDisplayRow::InboxDisplayRow(const InboxRow& row, SupportedLanguage language)
    : id(QString::fromStdString(row.id))
    , detail(row.detail)
    , sourceKind(row.sourceKind)
    , title(displayTitle(row))
    , metadata(metadataText(row, language))
    , statusLabel(statusText(row))
    , statusTone(tone(row.status))
{
    switch (row.sourceKind) {
    case InboxSourceKind::recording:
        iconSystemName = QStringLiteral("waveform");
        break;
    case InboxSourceKind::item:
        iconSystemName = QStringLiteral("doc.text");
        break;
    case InboxSourceKind::chat:
        iconSystemName = QStringLiteral("sparkles");
        break;
    }
    // The members set above are joined for a screen reader, so this must stay after the
    // initialisers. A failed recording reads "Call, Recording / ... / 2:05, Failed"; a ready one
    // ends after the metadata.
    QStringList spoken { title, metadata };
    if (statusLabel)
        spoken.push_back(*statusLabel);
    accessibilityLabel = spoken.join(QStringLiteral(", "));
}

QString InboxDisplayRow::displayTitle(const InboxRow& row)
{
    // A missing title and one of nothing but spaces are treated alike: both get the fallback of
    // the row's kind.
    const QString trimmed = QString::fromStdString(row.title.value_or(std::string())).trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    switch (row.sourceKind) {
    case InboxSourceKind::recording:
        return InboxTr::tr("Untitled Recording");
    case InboxSourceKind::item:
        return InboxTr::tr("Untitled Material");
    case InboxSourceKind::chat:
        return InboxTr::tr("Ask Vell");
    }
    // Reached only by a value outside the enumerators. As the switch has no default label, a
    // compiler can warn when a new kind is added but not handled.
    return {};
}

std::optional<QString> InboxDisplayRow::localizedSublabel(const InboxRow& row)
{
    if (!row.sublabel)
        return std::nullopt;
    // The comparison is exact and limited to chat rows. The same text on another kind goes on to
    // the word lookup, and a sublabel the lookup doesn't know is shown unchanged.
    if (row.sourceKind == InboxSourceKind::chat && *row.sublabel == "Agent thread")
        return InboxTr::tr("Agent thread");
    // An item's sublabel is its kind as the service names it ("note").
    if (auto words = knownRecordWord(*row.sublabel))
        return words;
    return QString::fromStdString(*row.sublabel);
}

QString InboxDisplayRow::durationText(std::int64_t seconds)
{
    // 125 seconds give "2:05" and 3725 give "62:05". The casts match %lld, because std::int64_t is
    // plain long on some platforms.
    return QString::asprintf("%lld:%02lld", static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
}

QString InboxDisplayRow::metadataText(const InboxRow& row, SupportedLanguage language)
{
    QStringList pieces;
    switch (row.sourceKind) {
    case InboxSourceKind::recording:
        //: Inbox row: kind of the entry, a recording (a noun)
        pieces.push_back(InboxTr::tr("Recording"));
        break;
    case InboxSourceKind::item:
        //: Inbox row: kind of the entry, an added text or link (a noun)
        pieces.push_back(InboxTr::tr("Material"));
        break;
    case InboxSourceKind::chat:
        //: Inbox row: kind of the entry, a conversation with the assistant Vell (its name)
        pieces.push_back(InboxTr::tr("Vell"));
        break;
    }
    if (auto sublabel = localizedSublabel(row))
        pieces.push_back(*sublabel);
    // The time point is cut to milliseconds, read as UTC and then moved to local time, so the date
    // shown is that of the user's time zone.
    const auto msecs = std::chrono::duration_cast<std::chrono::milliseconds>(row.activityAt.time_since_epoch());
    const QDateTime activity = QDateTime::fromMSecsSinceEpoch(msecs.count(), Qt::UTC).toLocalTime();
    pieces.push_back(design::formatDate(activity, design::DateStyle::medium, design::DateStyle::shortStyle, language));
    // Tests whether a duration is present, not whether it is above zero: a duration of 0 adds
    // "0:00", a missing one adds nothing.
    if (row.durationSeconds)
        pieces.push_back(durationText(*row.durationSeconds));
    return pieces.join(QStringLiteral(" / "));
}

std::optional<QString> InboxDisplayRow::statusText(const InboxRow& row)
{
    switch (row.status) {
    case InboxStatus::ready:
        // Ready is the normal case and has no label, which also leaves it out of the spoken text.
        return std::nullopt;
    case InboxStatus::processing:
        //: Inbox row: status of an entry the service is still working on
        return InboxTr::tr("Processing");
    case InboxStatus::needsInput:
        return InboxTr::tr("Needs Input");
    case InboxStatus::failed:
        //: Inbox row: status of an entry whose processing failed
        return InboxTr::tr("Failed");
    case InboxStatus::archived:
        //: Inbox row: status of an archived entry
        return InboxTr::tr("Archived");
    }
    return std::nullopt;
}

InboxDisplayRow::StatusTone InboxDisplayRow::tone(InboxStatus status)
{
    switch (status) {
    case InboxStatus::processing:
        return StatusTone::warning;
    // An entry waiting for the user is coloured like a failed one. An archived entry has a label
    // yet stays neutral, so label and tone have to be looked up separately.
    case InboxStatus::needsInput:
    case InboxStatus::failed:
        return StatusTone::error;
    case InboxStatus::ready:
    case InboxStatus::archived:
        return StatusTone::neutral;
    }
    return StatusTone::neutral;
}

} // namespace vell
