#pragma once

#include "Foundation/Error.h"

#include <QString>
#include <optional>

namespace vell {

// The recovery folder or file could not be written.
class RecoveryFileError final : public Error {
public:
    RecoveryFileError(QString path, int error)
        : m_path(std::move(path))
        , m_errno(error)
    {
    }
    QString localizedDescription() const override;
    QString typeName() const override { return QStringLiteral("DictationRecoveryFileError"); }
    int code() const override { return m_errno; }

private:
    QString m_path;
    int m_errno;
};

// Saves a dictated text whose paste failed as one plain-text file in
// "<data folder>/VellDesk/DictationRecovery", named
// "dictation-<UTC time, ':' as '-'>-<8 characters of a new UUID>.txt", holding
// the trimmed text as UTF-8 (0600, written atomically). Nothing is written
// for a blank text. The files are never read or removed here.
//
// `dataFolder` empty: the user's data folder (~/.local/share). Throws
// RecoveryFileError when the folder or the file cannot be made.
std::optional<QString> writeRecoveryFile(const QString& text, const QString& dataFolder = {});

} // namespace vell
