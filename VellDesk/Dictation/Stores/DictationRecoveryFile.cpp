/*
 * Writes a non-blank text to a new, uniquely named file and answers its path; a blank text answers
 * none before any folder is made, and failures are thrown.
 */
#include "Dictation/Stores/DictationRecoveryFile.h"

#include "Foundation/PrivateFiles.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QUuid>
#include <cerrno>

namespace vell {

QString RecoveryFileError::localizedDescription() const
{
    return QStringLiteral("Could not save the recovery copy (%1).").arg(PrivateFiles::describeErrno(m_errno));
}

std::optional<QString> writeRecoveryFile(const QString& text, const QString& dataFolder)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QString base = dataFolder;
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // No system call has failed at this point, so ENOENT is supplied as the error code.
    if (base.isEmpty() || QDir::isRelativePath(base))
        throw RecoveryFileError(base, ENOENT);
    const QString folder = base + QStringLiteral("/VellDesk/DictationRecovery");
    if (const int error = PrivateFiles::makeFolder(folder))
        throw RecoveryFileError(folder, error);
    // The stamp counts whole seconds, with 10:20:30Z written as 10-20-30Z. Two texts saved within
    // one second share it, and the UUID part keeps their names apart.
    QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8);
    const QString path
        = folder + QStringLiteral("/dictation-") + stamp + QLatin1Char('-') + unique + QStringLiteral(".txt");
    if (const int error = PrivateFiles::writeAtomically(path, trimmed.toUtf8()))
        throw RecoveryFileError(path, error);
    return path;
}

} // namespace vell
