/*
 * Words a failed file operation for the user, naming the file without its folders.
 */
#include "Audio/AudioFileError.h"

#include <QFileInfo>
#include <cstring>

namespace vell {

AudioFileError AudioFileError::fromErrno(Operation operation, const QString& path, int error)
{
    // The error number comes in as an argument, so a caller can save errno before a cleanup call
    // overwrites it.
    return AudioFileError(operation, path, QString::fromLocal8Bit(std::strerror(error)), error);
}

QString AudioFileError::localizedDescription() const
{
    const QString name = QFileInfo(m_path).fileName();
    switch (m_operation) {
    case Operation::create:
        // Both values go into one arg call, so a “%2” inside the file name is not taken for a
        // placeholder.
        return QStringLiteral("The audio file “%1” couldn't be created: %2.").arg(name, m_reason);
    case Operation::open:
        return QStringLiteral("The audio file “%1” couldn't be opened: %2.").arg(name, m_reason);
    case Operation::read:
        return QStringLiteral("The audio file “%1” couldn't be read: %2.").arg(name, m_reason);
    case Operation::write:
        return QStringLiteral("The audio file “%1” couldn't be written: %2.").arg(name, m_reason);
    }
    return {};
}

} // namespace vell
