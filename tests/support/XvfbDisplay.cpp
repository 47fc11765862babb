/*
 * Runs an Xvfb server, connects to it and sends it key and mouse events through XTest. The
 * constructor blocks until the server has reported its display number, and m_display stays null if
 * any step fails; input calls and startWindowManager() then return false. The window manager and
 * setxkbmap are separate processes pointed at the same display by m_name.
 */
#include "support/XvfbDisplay.h"

#include "support/EndProcess.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace vell::test {

XvfbDisplay::XvfbDisplay(const char* screen)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return;
    // Xvfb picks a free display and writes its number to our pipe.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    // Standard output stays a pipe of its own, as the display number is read from it; error
    // messages must not mix with that.
    m_server.setStandardErrorFile(QProcess::nullDevice());
    m_server.start(xvfb,
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QString::fromLatin1(screen), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    if (!m_server.waitForStarted(5000))
        return;
    QByteArray number;
    QElapsedTimer timer;
    timer.start();
    // The number is complete only at its newline and may come in pieces. Short waits let the loop
    // notice a server that has exited instead of using up the 10 seconds.
    while (!number.contains('\n') && timer.elapsed() < 10000) {
        m_server.waitForReadyRead(200);
        number += m_server.readAllStandardOutput();
        if (m_server.state() == QProcess::NotRunning)
            return;
    }
    // "99\n" becomes ":99", the form XOpenDisplay and DISPLAY take.
    m_name = ':' + number.trimmed();
    m_display = XOpenDisplay(m_name.constData());
}

XvfbDisplay::~XvfbDisplay()
{
    // Clients go before the server: the window manager first, then our connection. Closing a
    // connection whose server is gone would make Xlib end the test program.
    endProcess(m_windowManager);
    if (m_display)
        XCloseDisplay(m_display);
    endProcess(m_server);
}

bool XvfbDisplay::startWindowManager()
{
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (!m_display || openbox.isEmpty())
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_name));
    m_windowManager.setProcessEnvironment(env);
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.setStandardOutputFile(QProcess::nullDevice());
    m_windowManager.start(openbox, { QStringLiteral("--sm-disable") });
    if (!m_windowManager.waitForStarted(5000))
        return false;
    // A started process does not manage the display yet. A window manager following the EWMH
    // convention sets this property on the root window, so its appearance is the sign to wait for.
    const Atom check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        // Success alone is not enough, since reading a property that does not exist also succeeds,
        // with a count of 0.
        const bool found = XGetWindowProperty(m_display, DefaultRootWindow(m_display), check, 0, 1, False, XA_WINDOW,
                               &type, &format, &count, &remaining, &data)
                == Success
            && count == 1;
        if (data)
            XFree(data);
        if (found)
            return true;
        QThread::msleep(20);
    }
    return false;
}

bool XvfbDisplay::setLayout(const QString& layouts, const QString& options)
{
    QProcess process;
    // An empty option first: the options set before are dropped.
    QStringList arguments { QStringLiteral("-display"), QString::fromLatin1(m_name), QStringLiteral("-layout"), layouts,
        QStringLiteral("-option"), QString() };
    if (!options.isEmpty())
        arguments << QStringLiteral("-option") << options;
    process.start(QStringLiteral("setxkbmap"), arguments);
    // Also false when setxkbmap cannot be started or takes longer than 10 seconds.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool XvfbDisplay::key(const char* keysymName, bool down)
{
    if (!m_display)
        return false;
    // The name is looked up in the display's keyboard map, so the key pressed can change with
    // setLayout(), and a keysym the map lacks gives false. No modifier is added: "A" presses the
    // same key as "a", without Shift.
    const KeySym sym = XStringToKeysym(keysymName);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(m_display, sym);
    if (code == 0)
        return false;
    XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime);
    // Waits until the server has processed the event; the client that gets it may still have to
    // handle it.
    XSync(m_display, False);
    return true;
}

bool XvfbDisplay::keycode(unsigned code, bool down)
{
    if (!m_display)
        return false;
    XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime);
    XSync(m_display, False);
    return true;
}

bool XvfbDisplay::click(int x, int y)
{
    if (!m_display)
        return false;
    // The pointer moves first, because a button event takes place wherever the pointer is. Screen
    // -1 means the one it is on now.
    XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XSync(m_display, False);
    return true;
}

std::vector<qint64> XvfbDisplay::processIds() const
{
    std::vector<qint64> ids;
    // A window manager that was never started counts as not running and is left out.
    for (const QProcess* process : { &m_windowManager, &m_server })
        if (process->state() != QProcess::NotRunning)
            ids.push_back(process->processId());
    return ids;
}

QProcessEnvironment XvfbDisplay::qtClientEnvironment(const QByteArray& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    // Names the X backend outright, so that Qt does not pick Wayland when the tests run in a
    // Wayland session.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
    return env;
}

} // namespace vell::test
