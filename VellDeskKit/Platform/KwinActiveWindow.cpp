/*
 * Has KWin run a generated script and keeps the window that script reports. start() exports this
 * object on the bus, writes the script to a folder and then has KWin unload a stale copy, load the
 * new one and run it, awaiting each answer. From then on the script drives things: it calls
 * activated(), which checks the sender, stores the window and emits windowChanged() when it
 * differs. m_registered and m_loaded record what the destructor has to undo.
 */
#include "Platform/KwinActiveWindow.h"

#include "Platform/PlatformLog.h"

#include <QCoroSignal>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace vell {

namespace {

const QString kScriptingPath = QStringLiteral("/Scripting");
const QString kScriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
// Applies to each call separately: the unload, the load and two attempts to run can together take
// start() close to 20 seconds.
constexpr int kCallTimeoutMs = 5000;

// The script: every activation, and the window active as it starts, called
// back as four strings (KWin's D-Bus call turns script numbers into doubles).
QByteArray scriptFor(const QString& service)
{
    // The caller passes the connection's unique name, so the script's calls reach this process
    // only.
    const QByteArray callee = service.toUtf8();
    return "function report(client) {\n"
           "    var none = !client;\n"
           "    callDBus(\""
        + callee + "\", \"" + KwinActiveWindow::kObjectPath.toUtf8()
        + "\", \"app.velldesk.KwinActiveWindow\", \"activated\",\n"
          "        none ? \"\" : String(client.resourceClass), none ? \"\" : String(client.resourceName),\n"
          "        none ? \"\" : String(client.desktopFileName), none ? \"\" : String(client.pid));\n"
          "}\n"
          "workspace.clientActivated.connect(report);\n"
          "report(workspace.activeClient);\n";
}

// The arguments are taken by value because the coroutine frame must own them while it is
// suspended. A failed or timed-out call does not throw; it comes back as a message whose type is
// not ReplyMessage.
QCoro::Task<QDBusMessage> callKwin(
    QDBusConnection bus, QString path, QString interface, QString method, QVariantList arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(KwinActiveWindow::kService, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, kCallTimeoutMs));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}

} // namespace

KwinActiveWindow::KwinActiveWindow(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
}

KwinActiveWindow::~KwinActiveWindow()
{
    // The script goes first, so that KWin stops calling before the object leaves the bus. A
    // destructor cannot await, hence the blocking call, limited to one second.
    if (m_loaded && m_bus.isConnected()) {
        QDBusMessage unload = QDBusMessage::createMethodCall(
            kService, kScriptingPath, kScriptingInterface, QStringLiteral("unloadScript"));
        unload << kPluginName;
        m_bus.call(unload, QDBus::Block, 1000);
    }
    if (m_registered)
        m_bus.unregisterObject(kObjectPath);
}

QCoro::Task<bool> KwinActiveWindow::start()
{
    if (m_loaded)
        co_return true;
    if (!m_bus.isConnected() || !m_bus.interface()->isServiceRegistered(kService))
        co_return false;
    if (!m_registered) {
        // Exported before the script runs, since the script reports as soon as it starts. Only
        // slots marked Q_SCRIPTABLE become callable, which here means activated().
        m_registered = m_bus.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots);
        if (!m_registered) {
            qCWarning(loggers::portal, "The active window's reports from KWin cannot be received here");
            co_return false;
        }
    }
    // The script's file stays while KWin may read it, private to this user.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // QTemporaryDir deletes its folder when destroyed, so the member keeps the script on disk; a
    // folder from an earlier attempt goes when this one replaces it.
    m_folder = std::make_unique<QTemporaryDir>(
        (runtime.isEmpty() ? QDir::tempPath() : runtime) + QStringLiteral("/velldesk-kwin-XXXXXX"));
    if (!m_folder->isValid())
        co_return false;
    const QString path = m_folder->filePath(QStringLiteral("active-window.js"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(scriptFor(m_bus.baseService())) < 0)
        co_return false;
    // Closing flushes the buffered text, so KWin finds the whole script when it opens the path.
    file.close();

    // The object may be destroyed during any await below. No member may be touched after one until
    // this pointer has been checked.
    QPointer<KwinActiveWindow> self(this);
    QDBusConnection bus = m_bus;
    // One a crashed run left behind would call a name that is gone.
    const QVariantList stale { kPluginName };
    // The answer is ignored: having nothing to unload is the usual case.
    co_await callKwin(bus, kScriptingPath, kScriptingInterface, QStringLiteral("unloadScript"), stale);
    if (!self)
        co_return false;
    const QVariantList load { path, kPluginName };
    const QDBusMessage loaded
        = co_await callKwin(bus, kScriptingPath, kScriptingInterface, QStringLiteral("loadScript"), load);
    if (!self)
        co_return false;
    // Both checks below are needed: an error's text can be its first argument, and toInt() turns
    // that into 0, which is not negative.
    const int id = loaded.arguments().isEmpty() ? -1 : loaded.arguments().constFirst().toInt();
    if (loaded.type() != QDBusMessage::ReplyMessage || id < 0) {
        qCWarning(
            loggers::portal, "KWin did not load the active window's script: %s", qUtf8Printable(loaded.errorMessage()));
        co_return false;
    }
    // Set before the script is run, so the destructor unloads it even if running fails.
    m_loaded = true;
    // KWin 5 names a script's object by its number alone, KWin 6 under /Scripting.
    const QVariantList none;
    QDBusMessage ran;
    // For id 3 this tries /Scripting/Script3 and then /3, stopping at the first that replies.
    for (const QString& scriptPath : { QStringLiteral("/Scripting/Script%1").arg(id), QStringLiteral("/%1").arg(id) }) {
        ran = co_await callKwin(bus, scriptPath, QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"), none);
        if (!self)
            co_return false;
        if (ran.type() == QDBusMessage::ReplyMessage)
            break;
    }
    if (ran.type() != QDBusMessage::ReplyMessage) {
        qCWarning(
            loggers::portal, "KWin did not run the active window's script: %s", qUtf8Printable(ran.errorMessage()));
        co_return false;
    }
    qCInfo(loggers::portal, "KWin reports the active window (native windows included)");
    co_return true;
}

void KwinActiveWindow::activated(
    const QString& resourceClass, const QString& resourceName, const QString& desktopFile, const QString& processId)
{
    // Only KWin tells which window is active.
    if (calledFromDBus()) {
        // A message carries its sender's unique name, so it is compared with the current owner of
        // KWin's name. Asking at each call keeps this right after KWin restarts.
        const QString owner = m_bus.interface()->serviceOwner(kService);
        if (owner.isEmpty() || message().service() != owner) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("only KWin reports the active window"));
            return;
        }
    }
    std::optional<DesktopWindow> window;
    // A process id alone does not count as a window; one of the three names must be present.
    if (!resourceClass.isEmpty() || !resourceName.isEmpty() || !desktopFile.isEmpty()) {
        window.emplace();
        window->className = resourceClass;
        window->classInstance = resourceName;
        window->applicationId = desktopFile;
        bool isNumber = false;
        // "4321" is kept, while an empty text, "0" or "-1" leaves the process id unset.
        const qint64 pid = processId.toLongLong(&isNumber);
        if (isNumber && pid > 0)
            window->processId = pid;
    }
    // A repeated report of the same window emits no signal.
    if (window == m_window)
        return;
    m_window = std::move(window);
    qCDebug(loggers::portal, "KWin's active window: %s", qUtf8Printable(m_window ? m_window->className : QString()));
    Q_EMIT windowChanged();
}

} // namespace vell
