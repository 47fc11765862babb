#pragma once

#include "Dictation/Stores/DictationHistoryEntry.h"

#include <QString>
#include <vector>

namespace vell {

// The words of a dictation from its first committed text to its paste
// (while the key is held, while the last words are transcribed, while the
// service cleans them up or translates them), kept on disk so that a crash
// or a kill in that time loses nothing. One file per dictation in
// "<data folder>/VellDesk/DictationPending", "<id>.json", holding a history
// entry (0600, written atomically), rewritten as the words grow. The next
// start turns every record left there into a history entry and a recovery
// file.
namespace dictationpending {

// `dataFolder` empty: the user's data folder (~/.local/share).
QString folder(const QString& dataFolder);

// Writes the record of `text`: a new one when `path` is empty, else the one
// at `path` again, in place. Answers the record's path, or empty when a new
// one cannot be written (an existing record keeps its path). The file is
// written on a worker of the records' own, so that neither the transcript
// nor the paste waits on the disk; a rewrite asked for while the last one
// still waits for its turn replaces it. A write that fails there is logged
// and reported as a storage failure.
QString write(const QString& text, double durationSeconds, const QString& dataFolder, const QString& path = {});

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
