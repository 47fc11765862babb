/*
 * Serves recordings to a view by role and words a row's texts only when they are needed. The id
 * and the failure-line flag come straight from the entry; the remaining roles go through
 * displayRow, which calls the formatter and caches its result in the entry. rewordRows empties
 * those caches when the wording changes, and showsSame compares the data that the cached texts are
 * made from.
 */
#include "Recording/RecordingRowsModel.h"

#include "Design/DesignSystem.h"
#include "Recording/RecordingViewText.h"

#include <QCoreApplication>
#include <QStringList>

namespace vell {

namespace {

// RecordingRowDisplay is a plain struct without tr(); this gives its constructor one, with
// "RecordingRowsModel" as the translation context.
struct RecordingRowsModelTr {
    Q_DECLARE_TR_FUNCTIONS(RecordingRowsModel)
};

} // namespace

// The date follows language, while the status label is worded for labelLanguageCode; the two are
// passed separately and may differ.
RecordingRowDisplay::RecordingRowDisplay(const Recording& recording, bool hasLocalRecoveryBackup,
    bool hasPermanentLocalFailure, SupportedLanguage language, const std::string& labelLanguageCode)
{
    //: Recording list: title of a recording that has none
    title = recording.title ? QString::fromStdString(*recording.title) : RecordingRowsModelTr::tr("Untitled");
    if (const auto label = recording.statusLabel(hasLocalRecoveryBackup, hasPermanentLocalFailure, labelLanguageCode))
        status = QString::fromStdString(*label);
    alarming = recording.isFailed() || hasPermanentLocalFailure;
    created = design::formatDate(recordingview::localDateTime(recording.createdAt), design::DateStyle::medium,
        design::DateStyle::shortStyle, language);
    if (recording.durationSeconds && *recording.durationSeconds >= 1)
        duration = durationText(*recording.durationSeconds);
    // RecordingRowsEntry works out hasFailureLine from the same kind of test without wording the
    // row. Keep the two in agreement, or the row's height will not match what it shows.
    if (recording.isFailed()) {
        if (const auto message = recording.userFacingFailureMessage())
            failure = QString::fromStdString(*message);
    }
    // Absent parts are skipped, so no empty gaps are spoken: a row with only a title, a date and
    // 65 seconds reads as title, date, "1:05".
    QStringList spoken { title };
    if (status)
        spoken << *status;
    spoken << created;
    if (duration)
        spoken << *duration;
    if (failure)
        spoken << *failure;
    accessibleText = spoken.join(QStringLiteral(", "));
}

QString RecordingRowDisplay::durationText(std::int64_t seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Members are initialised in the order they are declared, so recording is already filled when
// hasFailureLine reads it. It must read the member, as source has been moved from by then.
RecordingRowsEntry::RecordingRowsEntry(Recording source, bool localBackup, bool permanentLocalFailure)
    : recording(std::move(source))
    , hasLocalRecoveryBackup(localBackup)
    , hasPermanentLocalFailure(permanentLocalFailure)
    , hasFailureLine(recording.isFailed() && recording.hasUserFacingFailureMessage())
{
}

// A field newly used by RecordingRowDisplay must be compared here too. keep replaces only the
// recording and leaves the cached texts, so a missed difference would stay on screen in its old
// wording.
bool RecordingRowsEntryTraits::showsSame(const RecordingRowsEntry& held, const RecordingRowsEntry& next)
{
    const Recording& a = held.recording;
    const Recording& b = next.recording;
    return a.id == b.id && a.title == b.title && a.status == b.status && a.createdAt == b.createdAt
        && a.durationSeconds == b.durationSeconds && a.failureMessage == b.failureMessage
        && held.hasLocalRecoveryBackup == next.hasLocalRecoveryBackup
        && held.hasPermanentLocalFailure == next.hasPermanentLocalFailure;
}

RecordingRowsModel::RecordingRowsModel(Formatter format, QObject* parent)
    : KeyedRowsModel(parent)
    , m_format(std::move(format))
{
}

QVariant RecordingRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() != 0)
        return {};
    // This role and the next are answered before displayRow, so a view can measure or look up rows
    // without having their texts made.
    if (role == kIdRole) {
        const Recording* recording = recordingAt(index.row());
        return recording ? QVariant(QString::fromStdString(recording->id)) : QVariant();
    }
    if (role == HasFailureLineRole) {
        const RecordingRowsEntry* entry = rowAt(index.row());
        return entry ? QVariant(entry->hasFailureLine) : QVariant();
    }
    // From here on a request makes the row's texts if they are not cached yet.
    const RecordingRowDisplay* row = displayRow(index.row());
    if (!row)
        return {};
    // An absent text becomes an invalid QVariant, which a caller can tell from an empty string.
    const auto optional = [](const std::optional<QString>& text) { return text ? QVariant(*text) : QVariant(); };
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return row->title;
    case Qt::AccessibleTextRole:
        return row->accessibleText;
    case StatusRole:
        return optional(row->status);
    case AlarmingRole:
        return row->alarming;
    case CreatedRole:
        return row->created;
    case DurationRole:
        return optional(row->duration);
    case FailureRole:
        return optional(row->failure);
    default:
        return {};
    }
}

QHash<int, QByteArray> RecordingRowsModel::roleNames() const
{
    QHash<int, QByteArray> names = KeyedRowsModel::roleNames();
    names.insert(kIdRole, "id");
    names.insert(StatusRole, "status");
    names.insert(AlarmingRole, "alarming");
    names.insert(CreatedRole, "created");
    names.insert(DurationRole, "duration");
    names.insert(FailureRole, "failure");
    names.insert(HasFailureLineRole, "hasFailureLine");
    return names;
}

// The cache is mutable, so this const method can fill it. The pointer leads into the entry and
// must not be kept across a change of rows or rewordRows. The formatter must not be empty, since
// calling an empty std::function throws.
const RecordingRowDisplay* RecordingRowsModel::displayRow(int row) const
{
    const RecordingRowsEntry* entry = rowAt(row);
    if (!entry)
        return nullptr;
    if (!entry->display)
        entry->display.emplace(m_format(*entry));
    return &*entry->display;
}

const Recording* RecordingRowsModel::recordingAt(int row) const
{
    const RecordingRowsEntry* entry = rowAt(row);
    return entry ? &entry->recording : nullptr;
}

int RecordingRowsModel::rowOf(const QString& id) const
{
    // Converted once, because the entries hold their ids as std::string; the rows are then
    // searched in order.
    const std::string wanted = id.toStdString();
    const auto& entries = rows();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].recording.id == wanted)
            return static_cast<int>(i);
    }
    return -1;
}

void RecordingRowsModel::rewordRows()
{
    // The caches are emptied before the change is reported, as a view may ask for data at once and
    // would otherwise get the old wording.
    for (const RecordingRowsEntry& entry : rows())
        entry.display.reset();
    touchAll();
}

} // namespace vell
