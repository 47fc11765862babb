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

// The record's path, or empty when it could not be written (logged).
QString write(const QString& text, double durationSeconds, const QString& dataFolder);

// Once the words were inserted or kept elsewhere; unknown paths are ignored.
void remove(const QString& path);

struct Record {
    QString path;
    DictationHistoryEntry entry;
};

// Every record left behind, oldest first. A record that cannot be read is
// set aside ("<name>.unreadable-<time>") and left out.
std::vector<Record> leftBehind(const QString& dataFolder);

} // namespace dictationpending

} // namespace vell
