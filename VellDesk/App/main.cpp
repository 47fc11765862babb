#include "App/FontConfigurationWarmup.h"
#include "App/ShellApplication.h"
#include "Foundation/ProcessSignals.h"
#include "Foundation/Reporting/LogHandler.h"
#include "Platform/AtspiWorker.h"
#include "Shell/SingleInstance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QThreadPool>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = { -1, -1 };

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}
} // namespace

int main(int argc, char** argv)
{
    // Before any thread exists: a file-size limit is then a write error.
    vell::ProcessSignals::ignoreFileSizeLimitSignal();
    vell::installLogHandler();
    // Read while the toolkit starts; the shell waits for it before its first text.
    vell::FontConfigurationWarmup fontConfiguration;
    // Qt's own event loop on the main thread: GLib's default main context is
    // the accessibility worker's (AtspiWorker.h).
    vell::QtOwnEventLoop ownEventLoop;
    QApplication app(argc, argv);
    ownEventLoop.restore();
    // The toolkit's font database lets go of fontconfig's configuration as the
    // application ends, loading one first if none is there yet: the reading
    // must be over by then, also on a launch that only hands over its link.
    const auto fontsRead = qScopeGuard([] { vell::FontConfigurationWarmup::wait(); });
    QApplication::setOrganizationName(QStringLiteral("VellDesk"));
    QApplication::setApplicationName(QStringLiteral("VellDesk"));
    QApplication::setDesktopFileName(QStringLiteral("velldesk"));
    // Closing the window never ends the application: the tray keeps it.
    QApplication::setQuitOnLastWindowClosed(false);
    // The appearance portal, the menu bar and the accessibility bridge all ask
    // the session bus before the first frame: its connection is made on a
    // worker meanwhile, not while the main thread waits. The application's
    // end waits for it.
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });

    const QStringList arguments = QApplication::arguments();
    vell::SingleInstance instance;
    switch (instance.start(arguments.mid(1))) {
    case vell::SingleInstance::Role::forwarded:
        return 0;
    case vell::SingleInstance::Role::busy:
    case vell::SingleInstance::Role::refused:
        // Said in the log; the link did not reach the running instance.
        return 1;
    case vell::SingleInstance::Role::primary:
    case vell::SingleInstance::Role::failed:
        break;
    }

    // SIGTERM and SIGINT end the application through the event loop.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        struct sigaction action { };
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }

    int status = 0;
    {
        vell::ShellApplication shell(instance, arguments);
        QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, &shell, [&shell] {
            char byte = 0;
            [[maybe_unused]] const auto count = ::read(signalPipe[0], &byte, 1);
            shell.terminate();
        });
        shell.show();
        status = QApplication::exec();
    }
    // Requests still in flight ended with their client: let them unwind and
    // what they leave for deletion go before the application does.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    instance.stop();
    return status;
}
