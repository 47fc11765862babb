#pragma once

#include "Dictation/DictationHistoryEntry.h"

#include <QString>
#include <vector>

namespace vell {

// The words of a dictation between its transcript and its paste (while the
// service cleans them up or translates them), kept on disk so that a crash
// or a kill in that time loses nothing. One file per dictation in
// "<data folder>/VellDesk/DictationPending", "<id>.json", holding a history
// entry (0600, written atomically). The next start turns every record left
// there into a history entry and a recovery file.
namespace dictationpending {

// `dataFolder` empty: the user's data folder (~/.local/share).
QString folder(const QString& dataFolder);

// The record's path, or empty when it cannot be written. The file is
// written on a worker of the records' own, so that the paste never waits on
// the disk; a write that fails there is logged and reported as a storage
// failure.
QString write(const QString& text, double durationSeconds, const QString& dataFolder);

// Once the words were inserted or kept elsewhere, after the record's write;
// unknown paths are ignored.
void remove(const QString& path);

// Returns once every write and removal asked for so far is done.
void flush();

struct Record {
    QString path;
    DictationHistoryEntry entry;
};

// Every record left behind, oldest first (after a flush()). A record that cannot be read is
// set aside ("<name>.unreadable-<time>") and left out.
std::vector<Record> leftBehind(const QString& dataFolder);

} // namespace dictationpending

} // namespace vell
