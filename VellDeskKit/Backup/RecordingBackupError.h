#pragma once

#include "Foundation/Error.h"

#include <QString>

namespace vell {

// A failure of the backup store: an id that cannot name a folder, no place
// for the backups, or a file operation the system refused.
class RecordingBackupError final : public Error {
public:
    enum class Kind {
        invalidRecordingId, // empty, ".", "..", or holding "/" or a NUL
        baseDirectoryUnavailable, // no data folder can be found or created
        createFailed, // a folder could not be created
        readFailed, // a file or folder could not be read
        writeFailed, // a file could not be written (a full disk, say)
        removeFailed, // a file or folder could not be removed
        audioRefused, // the audio to upload is a link, not a plain file, or does not decode
    };

    RecordingBackupError(Kind kind, QString path, int systemError = 0);

    Kind kind() const { return m_kind; }
    // The file or folder concerned (empty for an invalid id).
    const QString& path() const { return m_path; }
    // errno, 0 when the failure did not come from the system.
    int systemError() const { return m_systemError; }

    // One sentence without paths, e.g. "The recording backup could not be
    // saved (No space left on device)."
    QString localizedDescription() const override;
    QString typeName() const override { return QStringLiteral("RecordingBackupError"); }
    int code() const override { return static_cast<int>(m_kind); }

private:
    Kind m_kind;
    QString m_path;
    int m_systemError;
};

} // namespace vell
