/*
 * Asks the desktop's file manager over D-Bus to select an item and, when that cannot be done,
 * opens the folder around it. One closure, fallBack, serves both a missing bus, where it runs
 * before reveal() returns, and an error reply, where it runs from the event loop. A caller must
 * therefore expect its completion during the call as well as after it.
 */
#include "Platform/FileManagerReveal.h"

#include "Core/ShellLog.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace vell {

FileManagerReveal::FileManagerReveal(QDBusConnection bus, FolderOpener openFolder)
    : m_bus(std::move(bus))
    , m_openFolder(std::move(openFolder))
{
}

FileManagerReveal::FolderOpener FileManagerReveal::defaultFolderOpener()
{
    return [](const QUrl& folder) { return QDesktopServices::openUrl(folder); };
}

void FileManagerReveal::reveal(const QString& path, Completion done) const
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(absolute).absolutePath());
    // Copied so that the closure needs no `this`: the answer may come after this object is gone.
    FolderOpener openFolder = m_openFolder;
    auto fallBack = [openFolder, folder, done](const QString& why) {
        qCInfo(shelllog::lifecycle, "[AppLifecycle] No file manager showed the item (%s); opening its folder",
            qUtf8Printable(why));
        const bool opened = openFolder && openFolder(folder);
        if (!opened)
            qCWarning(shelllog::lifecycle, "[AppLifecycle] Could not open the folder %s",
                qUtf8Printable(folder.toLocalFile()));
        if (done)
            done(opened ? Outcome::folderOpened : Outcome::failed);
    };
    if (!m_bus.isConnected()) {
        fallBack(QStringLiteral("no session bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList { QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded) } << QString();
    // The application owns the watcher, as this class is no QObject; a call still pending at exit
    // is freed with it.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, fallBack, done] {
        watcher->deleteLater();
        if (watcher->isError()) {
            fallBack(watcher->error().name());
            return;
        }
        if (done)
            done(Outcome::shown);
    });
}

} // namespace vell
