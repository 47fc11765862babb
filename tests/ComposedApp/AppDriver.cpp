/*
 * Runs the application as a separate process and reads and drives it through the AT-SPI tree found
 * under its process id. start() or adopt() must come first, since one of them sets m_pid, which
 * every element query passes on. The single queries turn an unreachable application into an empty
 * or false answer, and the waiting methods repeat them through FakeService::waitUntil until they
 * hold or the time runs out. Process state comes from QProcess for a started child and from /proc
 * for an adopted one, so isRunning, kill, terminate and threads each branch on m_adopted.
 */
#include "ComposedApp/AppDriver.h"

#include "Platform/AtspiWorker.h"
#include "support/AtspiTree.h"
#include "support/FakeService.h"

#include <QDir>
#include <QFileInfo>
#include <atspi/atspi.h>
#include <csignal>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace vell::test {

namespace {
// gdb's backtrace of every thread of the process or core `target` names.
std::string allThreadsBacktrace(const QStringList& target)
{
    QProcess gdb;
    // What gdb complains of, such as a refused attach, lands in the returned text too.
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    // No symbol downloads: the tests reach no other address.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DEBUGINFOD_URLS"));
    gdb.setProcessEnvironment(env);
    // -batch makes gdb exit after the command and -nx skips the user's init files. `target` is
    // either "-p" and a pid, or an executable and its core. Each thread is cut at 40 frames.
    gdb.start(QStringLiteral("gdb"),
        QStringList { QStringLiteral("-batch"), QStringLiteral("-nx"), QStringLiteral("-ex"),
            QStringLiteral("thread apply all bt 40") }
            + target);
    if (!gdb.waitForStarted(5000))
        return "(gdb did not start)";
    // A gdb that hangs is killed after 60 s, and what it printed until then is still returned.
    if (!gdb.waitForFinished(60000)) {
        gdb.kill();
        gdb.waitForFinished(5000);
    }
    return gdb.readAll().toStdString();
}

// Whether the process `pid` runs: there, and not a zombie its parent has
// yet to collect.
bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state follows the name, which is in parentheses and may hold any byte.
    const qsizetype end = line.lastIndexOf(')');
    // In "12 (my app) S 1" the last ')' is at 10 and the state at 12. The size check covers a cut
    // line, and an empty read gives -1, which counts as not running. X is a dead process.
    return end > 0 && line.size() > end + 2 && line.at(end + 2) != 'Z' && line.at(end + 2) != 'X';
}
} // namespace

bool AppDriver::servicesAvailable()
{
    // A variable set to nothing counts as missing, and the accessibility worker is asked only once
    // all three are set.
    return !qEnvironmentVariableIsEmpty("VELLDESK_TEST_X11") && !qEnvironmentVariableIsEmpty("VELLDESK_TEST_ATSPI")
        && !qEnvironmentVariableIsEmpty("DISPLAY") && AtspiWorker::shared().isConnected();
}

QProcessEnvironment AppDriver::environment(QProcessEnvironment env, const QString& serviceUrl)
{
    // These replace inherited values of the same name; `env` is a copy, so the caller's stays as
    // it was.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("VELL_API_BASE_URL"), serviceUrl);
    env.insert(QStringLiteral("VELL_SKIP_ONBOARDING"), QStringLiteral("1"));
    env.insert(QStringLiteral("VELL_ENABLE_UI_TEST_MODE"), QStringLiteral("1"));
    // The roads read the application's events, which the default level keeps
    // out of the terminal.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("is.dumari.velldesk*.info=true"));
    return env;
}

AppDriver::AppDriver()
{
    // Kept for the test to read, and shown in the test's own log as well.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&m_process, &QProcess::readyRead, &m_process, [this] {
        const QByteArray chunk = m_process.readAll();
        m_output += chunk;
        std::fwrite(chunk.constData(), 1, std::size_t(chunk.size()), stderr);
    });
}

AppDriver::~AppDriver()
{
    // An adopted process is ended here as well. This can block for the whole grace period of
    // terminate() and its SIGKILL fallback.
    if (isRunning())
        terminate();
}

bool AppDriver::isRunning() const
{
    return m_adopted ? processRuns(m_pid) : m_process.state() == QProcess::Running;
}

const QByteArray& AppDriver::output() const
{
    // The file is read anew on each call, because relaunched processes go on writing to it. The
    // caller gets a reference to m_output, so a later call changes what an earlier one returned.
    // If the file can't be opened, the last content stays.
    if (!m_outputFile.isEmpty()) {
        QFile file(m_outputFile);
        if (file.open(QIODevice::ReadOnly))
            m_output = file.readAll();
    }
    return m_output;
}

bool AppDriver::start(const QProcessEnvironment& env, const QStringList& arguments, const QString& program)
{
    m_process.setProcessEnvironment(env);
    // A crash leaves a core to read the backtrace from, where the system
    // writes cores beside the process.
    if (m_coreFolder.isValid())
        m_process.setWorkingDirectory(m_coreFolder.path());
    // Runs in the child between fork and exec, so it may hold only async-signal-safe calls, and
    // the test's own limit stays unchanged.
    m_process.setChildProcessModifier([] {
        rlimit limit {};
        if (::getrlimit(RLIMIT_CORE, &limit) == 0) {
            // Raising the soft limit up to the hard one needs no privilege. Where the hard limit
            // is 0, no core is written.
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_CORE, &limit);
        }
    });
    // Append keeps what an earlier process already wrote to the same file.
    if (!m_outputFile.isEmpty())
        m_process.setStandardOutputFile(m_outputFile, QIODevice::Append);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    // Kept because processId() is 0 again once the process ends; threads() uses it to tell an
    // ended application from one that never started.
    m_pid = m_process.processId();
    return true;
}

std::string AppDriver::threads() const
{
    if (m_adopted)
        return isRunning() ? allThreadsBacktrace({ QStringLiteral("-p"), QString::number(m_pid) })
                           : "(the adopted process has ended)";
    if (m_process.state() != QProcess::Running) {
        if (m_process.state() == QProcess::Starting || m_pid == 0)
            return "(the application is not running)";
        // A crash leaves the signal where an exit leaves its status.
        if (m_process.exitStatus() == QProcess::CrashExit)
            return "(the application ended by signal " + std::to_string(m_process.exitCode()) + ")\n"
                + crashBacktrace();
        return "(the application ended with status " + std::to_string(m_process.exitCode()) + ")";
    }
    // The application stands still while gdb is attached and goes on when gdb detaches.
    return allThreadsBacktrace({ QStringLiteral("-p"), QString::number(m_pid) });
}

std::string AppDriver::crashBacktrace() const
{
    // Matches both "core" and names like "core.1234"; the first by name is used.
    const QStringList cores = QDir(m_coreFolder.path()).entryList({ QStringLiteral("core*") }, QDir::Files);
    if (!m_coreFolder.isValid() || cores.isEmpty())
        return "(no core was left)";
    // The core is the application's, which the velldesk command runs from beside itself.
    const QString application
        = QFileInfo(QStringLiteral(VELLDESK_EXECUTABLE)).dir().filePath(QStringLiteral("velldesk-app"));
    return allThreadsBacktrace({ application, QDir(m_coreFolder.path()).filePath(cores.first()) });
}

void AppDriver::kill()
{
    if (m_adopted) {
        ::kill(static_cast<pid_t>(m_pid), SIGKILL);
        // waitForFinished works only on a QProcess's own child, so the end is polled from /proc,
        // where a zombie counts as ended.
        FakeService::waitUntil([this] { return !isRunning(); }, 10000);
        return;
    }
    m_process.kill();
    m_process.waitForFinished(10000);
}

bool AppDriver::terminate()
{
    if (m_adopted) {
        // Not this process's child: how it ended is its parent's to know.
        ::kill(static_cast<pid_t>(m_pid), SIGTERM);
        // True here says only that it ended within 15 s, not with which status.
        if (FakeService::waitUntil([this] { return !isRunning(); }, 15000))
            return true;
        kill();
        return false;
    }
    m_process.terminate();
    if (!FakeService::waitUntil([this] { return m_process.state() == QProcess::NotRunning; }, 15000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
        return false;
    }
    // A process that dies of the SIGTERM itself counts as CrashExit and gives false; true needs
    // the application to turn the signal into an ordinary quit with status 0.
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

std::vector<AppElement> AppDriver::elements() const
{
    return onApplication<std::vector<AppElement>>(m_pid, [](AtspiAccessible* application) {
        std::vector<AppElement> found;
        collectElements(application, 0, found);
        return found;
    }).value_or(std::vector<AppElement> {});
}

bool AppDriver::waitFor(const std::string& identifier, int timeoutMs) const
{
    return FakeService::waitUntil(
        [&] {
            // An application not yet on the bus counts as "not yet", so waiting can begin right
            // after start().
            return onApplication<bool>(m_pid, [identifier](AtspiAccessible* application) {
                AtspiAccessible* node = findElement(application, identifier, 0);
                // findElement hands over a reference, which each caller here must release.
                if (node)
                    g_object_unref(node);
                return node != nullptr;
            }).value_or(false);
        },
        timeoutMs);
}

bool AppDriver::waitForText(const std::string& text, int timeoutMs) const
{
    return FakeService::waitUntil(
        [&] {
            // Walks the whole tree on each poll. The match is case-sensitive and takes hidden
            // elements too; waitForShownText is the one that asks for showing.
            for (const AppElement& element : elements())
                if (element.name.find(text) != std::string::npos)
                    return true;
            return false;
        },
        timeoutMs);
}

std::string AppDriver::nameOf(const std::string& identifier) const
{
    // A missing element, an unreachable application and an element with no name all give the same
    // empty string.
    return onApplication<std::string>(m_pid, [identifier](AtspiAccessible* application) {
        AtspiAccessible* node = findElement(application, identifier, 0);
        if (!node)
            return std::string();
        GError* error = nullptr;
        std::string name = takenText(atspi_accessible_get_name(node, &error));
        g_clear_error(&error);
        g_object_unref(node);
        return name;
    }).value_or(std::string());
}

bool AppDriver::waitForName(const std::string& identifier, const std::string& name, int timeoutMs) const
{
    // The whole name must match, unlike in waitForText. Waiting for an empty name also succeeds
    // when the element is absent.
    return FakeService::waitUntil([&] { return nameOf(identifier) == name; }, timeoutMs);
}

bool AppDriver::isShowing(const std::string& identifier) const
{
    return onApplication<bool>(m_pid, [identifier](AtspiAccessible* application) {
        AtspiAccessible* node = findElement(application, identifier, 0);
        if (!node)
            return false;
        // VISIBLE speaks for the element itself, SHOWING also for its ancestors: a label on a
        // hidden page can have the first without the second.
        AtspiStateSet* states = atspi_accessible_get_state_set(node);
        const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING)
            && atspi_state_set_contains(states, ATSPI_STATE_VISIBLE);
        if (states)
            g_object_unref(states);
        g_object_unref(node);
        return showing;
    }).value_or(false);
}

bool AppDriver::waitForShownText(const std::string& identifier, const std::string& text, int timeoutMs) const
{
    return FakeService::waitUntil(
        [&] { return isShowing(identifier) && nameOf(identifier).find(text) != std::string::npos; }, timeoutMs);
}

bool AppDriver::press(const std::string& identifier) const
{
    // Tries once without waiting, so the element must already be on the bus.
    return pressElement(m_pid, identifier);
}

bool AppDriver::setText(const std::string& identifier, const std::string& text) const
{
    return onApplication<bool>(m_pid, [identifier, text](AtspiAccessible* application) {
        AtspiAccessible* target = findElement(application, identifier, 0);
        if (!target)
            return false;
        GError* error = nullptr;
        AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(target);
        // Replaces the whole content rather than typing into it. An element without the
        // editable-text interface gives false.
        const bool done = editable && atspi_editable_text_set_text_contents(editable, text.c_str(), &error);
        g_clear_error(&error);
        if (editable)
            g_object_unref(editable);
        g_object_unref(target);
        return done;
    }).value_or(false);
}

} // namespace vell::test
