#include "App/FontConfigurationWarmup.h"
#include "App/LaunchCommandLine.h"
#include "App/ShellApplication.h"
#include "App/X11SessionOpening.h"
#include "Core/ShellLog.h"
#include "Foundation/ProcessMemory.h"
#include "Foundation/ProcessSignals.h"
#include "Foundation/Reporting/LogHandler.h"
#include "Foundation/Text/LanguageManager.h"
#include "Foundation/Text/Translations.h"
#include "Platform/AtspiWorker.h"
#include "Platform/DisplayPlatformChoice.h"
#include "Platform/FreedesktopNotifier.h"
#include "Shell/LaunchLinks.h"
#include "Shell/SingleInstance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QThreadPool>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct LaunchTr {
    Q_DECLARE_TR_FUNCTIONS(Launch)
};

int signalPipe[2] = { -1, -1 };

// A launch that ends without handing over its link says so on screen as well
// as in the log: a browser or a mail program that started it shows neither
// its output nor its status. A notification where a server answers, else a
// message box.
void tellLaunchFailure(vell::SingleInstance::Role role)
{
    const QString title = LaunchTr::tr("VellDesk could not open the link");
    const QString body = role == vell::SingleInstance::Role::refused
        ? LaunchTr::tr("The link is too long to open. Open it again from the e-mail, or ask for a new sign-in link.")
        : LaunchTr::tr("VellDesk is running but does not answer. Quit it and try again.");
    if (!vell::FreedesktopNotifier::notifyAndWait(title, body))
        QMessageBox::warning(nullptr, title, body);
}

// The launch's links out of the process title (what `ps` shows any local
// user) as soon as the process runs code of its own, before every library's
// constructor; the `velldesk` command (App/launcher.cpp) has taken them out
// of its own before it started this program.
void takeLaunchLinks(int argc, char** argv, char** envp)
{
    // Started by the command: named as the command is.
    if (vell::launchlinks::startedByCommand(envp))
        ::prctl(PR_SET_NAME, "velldesk");
    vell::SingleInstance::takeLinksFromProcessTitle(argc, argv, envp);
}
[[gnu::used, gnu::section(".preinit_array")]] void (*launchLinksTaker)(int, char**, char**) = takeLaunchLinks;

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}
// SIGTERM and SIGINT end the application through the event loop.
void installTerminationSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    struct sigaction action { };
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// --help, --version and a wrong option: the exit status once answered;
// nothing for a launch that goes on.
std::optional<int> answerAtOnce(const vell::LaunchCommandLine& commandLine)
{
    switch (commandLine.action()) {
    case vell::LaunchCommandLine::Action::printHelp:
    case vell::LaunchCommandLine::Action::printVersion:
        std::fputs(commandLine.text().toLocal8Bit().constData(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case vell::LaunchCommandLine::Action::usageError:
        std::fputs(commandLine.text().toLocal8Bit().constData(), stderr);
        return 2;
    case vell::LaunchCommandLine::Action::dictation:
    case vell::LaunchCommandLine::Action::run:
        break;
    }
    return std::nullopt;
}

// `velldesk --dictation press|release|toggle`.
int handDictationCommand(int argc, char** argv, const QString& command, const QString& folder)
{
    QCoreApplication app(argc, argv);
    vell::SingleInstance instance(folder, vell::SingleInstance::fallbackFolder());
    if (!instance.sendDictationCommand(command)) {
        std::fputs("velldesk: VellDesk is not running; start it before using the dictation key\n", stderr);
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Taken out of the process title before main; the links come back into
    // the arguments below.
    const QStringList hiddenLinks = vell::SingleInstance::hideLinksFromProcessTitle(argc, argv);
    // Before any thread exists: a file-size limit is then a write error.
    vell::ProcessSignals::ignoreFileSizeLimitSignal();
    QStringList launchArguments;
    for (int i = 0; i < argc; ++i)
        launchArguments << QString::fromLocal8Bit(argv[i]);
    // --help and --version answer before anything starts: no display,
    // window, service or hand-over to the running instance.
    const vell::LaunchCommandLine commandLine(launchArguments);
    if (const std::optional<int> status = answerAtOnce(commandLine))
        return *status;
    vell::ProcessMemory::giveLargeBlocksBack();
    vell::installLogHandler();
    // Where the instance lives, chosen before the toolkit starts: its
    // standard paths make a missing runtime folder of their own, where the
    // private fallback is the place to be.
    const QString instanceFolder = vell::SingleInstance::defaultFolder();
    // A key binding of the compositor: handed to the running instance at
    // once, without a display or a window of its own.
    if (commandLine.action() == vell::LaunchCommandLine::Action::dictation)
        return handDictationCommand(argc, argv, commandLine.dictationCommand(), instanceFolder);
    vell::DisplayPlatformChoice platform(vell::ProcessEnvironment::current(launchArguments));
    // Qt's own event loop on the main thread: GLib's default main context is
    // the accessibility worker's (AtspiWorker.h).
    vell::QtOwnEventLoop ownEventLoop([](bool aware) { QGuiApplication::setDesktopSettingsAware(aware); });
    // Read while the toolkit starts; the shell waits for it before its first
    // text. Only once the variables above are in: a variable added to the
    // environment can move its array, which a thread reading a variable
    // (fontconfig reads many) may still be walking. Putting them back later
    // only replaces or removes entries in place.
    vell::FontConfigurationWarmup fontConfiguration;
    // The dictation's own connection to the display, made meanwhile too.
    vell::X11SessionOpening pasteSession;
    QApplication app(argc, argv);
    ownEventLoop.restore();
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
    // The application id: the desktop entry's name, and its name on the session bus.
    QApplication::setDesktopFileName(QStringLiteral("app.velldesk.VellDesk"));
    // Closing the window never ends the application: the tray keeps it.
    QApplication::setQuitOnLastWindowClosed(false);
    // The appearance portal, the menu bar and the accessibility bridge all ask
    // the session bus before the first frame: its connection is made on a
    // worker meanwhile, not while the main thread waits. The application's
    // end waits for it.
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });

    const QStringList arguments = vell::SingleInstance::withHiddenLinks(QApplication::arguments(), hiddenLinks);
    vell::SingleInstance instance(
        instanceFolder, vell::SingleInstance::fallbackFolder(), vell::SingleInstance::profileLockPath());
    const vell::SingleInstance::Role role = instance.start(arguments.mid(1));
    switch (role) {
    case vell::SingleInstance::Role::forwarded:
        // Said, so that a launch that ends at once is not mistaken for one that failed.
        qCInfo(vell::shelllog::lifecycle,
            "[AppLifecycle] VellDesk already runs for this user: the launch was handed to it");
        return 0;
    case vell::SingleInstance::Role::busy:
    case vell::SingleInstance::Role::refused:
        // The link did not reach the running instance.
        tellLaunchFailure(role);
        return 1;
    case vell::SingleInstance::Role::primary:
    case vell::SingleInstance::Role::failed:
        break;
    }
    // While the shell builds its parts; its first text waits for it.
    vell::FontConfigurationWarmup::readFontDatabase();
    // Every language stays on offer; a catalogue the installation lacks is its fault, said once.
    for (const QString& fault : vell::Translations::missingCatalogues())
        qCCritical(vell::shelllog::lifecycle, "[AppLifecycle] Installation fault: %s", qUtf8Printable(fault));

    installTerminationSignals();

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
