#pragma once

#include "support/AtspiTree.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace vell::test {

// The real `velldesk` executable on the test display in UI test mode, read
// and driven from outside over AT-SPI (on the accessibility worker, never
// from this thread), as a user's assistive technology would.
class AppDriver final {
public:
    // Whether the X display and the accessibility bus are here.
    static bool servicesAvailable();
    // `base` environment plus the test display, UI test mode and the service.
    static QProcessEnvironment environment(QProcessEnvironment base, const QString& serviceUrl);

    AppDriver();
    ~AppDriver();

    // `arguments` follow the program name, as a user types them; `program`
    // is the `velldesk` command, the build's by default.
    bool start(const QProcessEnvironment& env, const QStringList& arguments = {},
        const QString& program = QStringLiteral(VELLDESK_EXECUTABLE));
    // Called before start: its standard output and error go to `path`,
    // which the processes it starts (a relaunch) inherit and write on,
    // rather than to a pipe that closes when it ends.
    void writeOutputTo(const QString& path) { m_outputFile = path; }
    // Drives the process `pid` that this driver did not start (the one a
    // relaunch started): read, pressed and ended as a started one is.
    void adopt(qint64 pid)
    {
        m_pid = pid;
        m_adopted = true;
    }
    qint64 pid() const { return m_pid; }
    bool isRunning() const;
    // SIGKILL, as a crash or the out-of-memory killer ends it.
    void kill();
    // SIGTERM, then waits for the end; true when it ended on its own with 0.
    bool terminate();

    std::vector<AppElement> elements() const;
    // Waits until an element with `identifier` is on the bus.
    bool waitFor(const std::string& identifier, int timeoutMs = 20000) const;
    // Waits until an element's name contains `text`.
    bool waitForText(const std::string& text, int timeoutMs = 20000) const;
    // The accessible name of the element with `identifier`; empty when it is not there.
    std::string nameOf(const std::string& identifier) const;
    // Waits until the element with `identifier` is named `name`.
    bool waitForName(const std::string& identifier, const std::string& name, int timeoutMs = 20000) const;
    // Whether the element with `identifier` is on screen (showing), as a
    // screen reader finds it; a hidden widget stays on the bus.
    bool isShowing(const std::string& identifier) const;
    // Waits until the element with `identifier` is showing and its name contains `text`.
    bool waitForShownText(const std::string& identifier, const std::string& text, int timeoutMs = 20000) const;
    bool press(const std::string& identifier) const;
    bool setText(const std::string& identifier, const std::string& text) const;
    // Everything the application wrote to its standard output and error so
    // far (with writeOutputTo, the file's content).
    const QByteArray& output() const;
    // Where each of its threads is, as gdb finds them: for the message of a
    // test that waited in vain, to tell a hung start from a slow one. Of an
    // application that has ended: how, and where it crashed, from its core.
    std::string threads() const;

private:
    // Where a crash of the application leaves its core: its working folder.
    std::string crashBacktrace() const;

    QTemporaryDir m_coreFolder;
    QProcess m_process;
    qint64 m_pid = 0;
    bool m_adopted = false;
    QString m_outputFile;
    mutable QByteArray m_output;
};

} // namespace vell::test
