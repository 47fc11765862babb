#pragma once

#include "Foundation/Text/SupportedLanguage.h"
#include "Models/Recording.h"
#include "UI/KeyedRowsModel.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace vell {

// What one recording row shows: the title with the sync or processing
// status, the creation date and time with the duration, and for a failed
// recording a one-line failure message.
struct RecordingRowDisplay {
    QString title;
    // None for a recording without a status label.
    std::optional<QString> status;
    // The status is drawn in red (a failure, or a local copy that failed).
    bool alarming = false;
    QString created;
    // None without a duration of at least one second.
    std::optional<QString> duration;
    // None unless the recording failed with a message fit to show.
    std::optional<QString> failure;
    // What a screen reader says for the row.
    QString accessibleText;

    RecordingRowDisplay(const Recording& recording, bool hasLocalRecoveryBackup, bool hasPermanentLocalFailure,
        SupportedLanguage language, const std::string& labelLanguageCode);

    // "%d:%02d" of whole minutes (not wrapped into hours) and seconds.
    static QString durationText(std::int64_t seconds);
};

// One recording as the library holds it, with what the list knows about its
// local copy and its display row, made when the row is first painted or
// asked about.
struct RecordingRowsEntry {
    Recording recording;
    bool hasLocalRecoveryBackup = false;
    bool hasPermanentLocalFailure = false;
    // The row shows a failure message, which makes it taller: known before
    // the row is painted, for the view's layout.
    bool hasFailureLine = false;
    mutable std::optional<RecordingRowDisplay> display;

    RecordingRowsEntry(Recording source, bool localBackup, bool permanentLocalFailure);
};

struct RecordingRowsEntryTraits {
    static const std::string& key(const RecordingRowsEntry& entry) { return entry.recording.id; }
    // Whether the two rows show the same: the fields the display row is made of.
    static bool showsSame(const RecordingRowsEntry& held, const RecordingRowsEntry& next);
    // The rest of the recording (its folder, its audio) is taken as it is now.
    static void keep(RecordingRowsEntry& held, RecordingRowsEntry&& next)
    {
        held.recording = std::move(next.recording);
    }
};

// The recordings the list shows, updated row by row. The texts are worded by
// the view's formatter, which knows the interface language.
class RecordingRowsModel final : public ui::KeyedRowsModel<RecordingRowsEntry, RecordingRowsEntryTraits> {
public:
    // The recording's id, as a QString.
    static constexpr int kIdRole = Qt::UserRole;
    // What a row shows besides its title (the display text) and its spoken
    // label (the accessible text).
    enum Role {
        StatusRole = Qt::UserRole + 1, // QString, or none: the status at the title's end
        AlarmingRole, // bool: the status is a failure
        CreatedRole, // QString: the date and time
        DurationRole, // QString, or none
        FailureRole, // QString, or none: the failure line
        HasFailureLineRole, // bool: the row is the taller one, known before it is painted
    };

    // Words one row for the screen.
    using Formatter = std::function<RecordingRowDisplay(const RecordingRowsEntry&)>;

    explicit RecordingRowsModel(Formatter format, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The display row at `row`, made on first use; none out of range.
    const RecordingRowDisplay* displayRow(int row) const;
    const Recording* recordingAt(int row) const;
    // The row of the recording, or -1.
    int rowOf(const QString& id) const;

    // The formatter words rows otherwise now (the language changed): the
    // texts are made anew and every row is reported changed.
    void rewordRows();

private:
    Formatter m_format;
};

} // namespace vell
