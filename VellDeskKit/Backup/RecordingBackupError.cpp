/*
 * Holds a backup failure as a kind, a path and a system error number, and builds its English
 * sentence on demand from the kind and the number; the path stays out of the text.
 */
#include "Backup/RecordingBackupError.h"

#include "Foundation/PrivateFiles.h"

#include <utility>

namespace vell {

RecordingBackupError::RecordingBackupError(Kind kind, QString path, int systemError)
    : m_kind(kind)
    , m_path(std::move(path))
    , m_systemError(systemError)
{
}

QString RecordingBackupError::localizedDescription() const
{
    // Stays without a full stop in each case that sets it, since the error detail and the stop are
    // appended after the switch.
    QString sentence;
    switch (m_kind) {
    case Kind::invalidRecordingId:
        // Complete with its own full stop: returning here skips any system error number.
        return QStringLiteral("The recording id cannot name a backup folder.");
    case Kind::baseDirectoryUnavailable:
        sentence = QStringLiteral("The folder for recording backups is not available");
        break;
    case Kind::createFailed:
        sentence = QStringLiteral("The recording backup folder could not be created");
        break;
    case Kind::readFailed:
        sentence = QStringLiteral("The recording backup could not be read");
        break;
    case Kind::writeFailed:
        sentence = QStringLiteral("The recording backup could not be saved");
        break;
    case Kind::removeFailed:
        sentence = QStringLiteral("The recording backup could not be removed");
        break;
    case Kind::audioRefused:
        sentence = QStringLiteral("The recording's audio is not a file of readable audio");
        break;
    }
    // Zero means no system error, so readFailed with 0 gives "The recording backup could not be
    // read." and a nonzero number adds its description in parentheses before the stop.
    if (m_systemError != 0)
        sentence += QStringLiteral(" (") + PrivateFiles::describeErrno(m_systemError) + QLatin1Char(')');
    return sentence + QLatin1Char('.');
}

} // namespace vell
