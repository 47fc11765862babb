#pragma once

#include "Foundation/Error.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace vell {

class Defaults;

// Removes the signed-out user's files and settings: the application's data
// folder (session, dictation files, backups, crash spool), its cache folder
// and every stored setting. Runs on a worker; the first failure stops the rest.
class LocalDataWipe final {
public:
    class RemovalError final : public Error {
    public:
        RemovalError(QString path, QString reason)
            : m_path(std::move(path))
            , m_reason(std::move(reason))
        {
        }
        const QString& path() const { return m_path; }
        QString localizedDescription() const override;
        QString typeName() const override { return QStringLiteral("LocalDataWipe.RemovalError"); }

    private:
        QString m_path;
        QString m_reason;
    };

    // "~/.local/share/VellDesk" and "~/.cache/VellDesk" of this user.
    static QStringList applicationFolders();

    // Each folder that exists is removed whole (symbolic links are removed,
    // never followed); then every stored setting is removed and written.
    // Throws RemovalError.
    static void removeNow(const QStringList& folders, Defaults& defaults);
    static QCoro::Task<void> removeOnWorker(QStringList folders, Defaults& defaults);

    // Removes one folder tree. A missing folder is fine; an empty or relative
    // path is refused.
    static void removeFolder(const QString& path);
};

} // namespace vell
