#include "App/FontConfigurationWarmup.h"
#include "App/ShellApplication.h"
#include "Core/ShellLog.h"
#include "Foundation/ProcessSignals.h"
#include "Foundation/Reporting/LogHandler.h"
#include "Platform/DisplayPlatformChoice.h"
#include "Shell/SingleInstance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QThreadPool>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = { -1, -1 };

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}
// `velldesk --dictation press|release|toggle`.
int handDictationCommand(int argc, char** argv, const QString& command)
{
    if (!vell::SingleInstance::isDictationCommand(command)) {
        std::fputs("usage: velldesk --dictation press|release|toggle\n", stderr);
        return 2;
    }
    QCoreApplication app(argc, argv);
    vell::SingleInstance instance;
    if (!instance.sendDictationCommand(command)) {
        std::fputs("velldesk: VellDesk is not running; start it before using the dictation key\n", stderr);
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Before any thread exists: a file-size limit is then a write error.
    vell::ProcessSignals::ignoreFileSizeLimitSignal();
    vell::installLogHandler();
    // A key binding of the compositor: handed to the running instance at
    // once, without a display or a window of its own.
    if (argc >= 2 && std::strcmp(argv[1], "--dictation") == 0)
        return handDictationCommand(argc, argv, argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString());
    // Read while the toolkit starts; the shell waits for it before its first text.
    vell::FontConfigurationWarmup fontConfiguration;
    QStringList launchArguments;
    for (int i = 0; i < argc; ++i)
        launchArguments << QString::fromLocal8Bit(argv[i]);
    vell::DisplayPlatformChoice platform(vell::ProcessEnvironment::current(launchArguments));
    QApplication app(argc, argv);
    // Read by the toolkit's start: the programs opened later get the session's own.
    platform.restore();
    if (platform.chosen() && QGuiApplication::platformName() == QLatin1String("xcb"))
        qCInfo(vell::shelllog::lifecycle,
            "[AppLifecycle] Wayland session: the windows are X clients of XWayland (%s=1 keeps them native)",
            vell::DisplayPlatformChoice::kNativeWaylandVariable);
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
