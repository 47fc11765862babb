#pragma once

#include <QDBusConnection>
#include <QString>
#include <QUrl>
#include <functional>

namespace vell {

// Shows a file selected in the desktop's file manager, through the
// org.freedesktop.FileManager1 ShowItems call on the session bus. When no
// file manager answers (none runs or can be started, or it replies with an
// error), the folder that holds the file is opened instead. The call never
// blocks: the answer arrives on the event loop.
class FileManagerReveal final {
public:
    enum class Outcome { shown, folderOpened, failed };
    using FolderOpener = std::function<bool(const QUrl& folder)>;
    using Completion = std::function<void(Outcome)>;

    static constexpr int kCallTimeoutMs = 5000;

    // By default the session bus and the desktop's handler of folder URLs.
    explicit FileManagerReveal(
        QDBusConnection bus = QDBusConnection::sessionBus(), FolderOpener openFolder = defaultFolderOpener());

    // Logs what it did through the shell's lifecycle logger.
    void reveal(const QString& path, Completion done = {}) const;

    static FolderOpener defaultFolderOpener();

private:
    QDBusConnection m_bus;
    FolderOpener m_openFolder;
};

} // namespace vell
