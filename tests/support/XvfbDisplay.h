#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <memory>
#include <vector>

struct _XDisplay;

namespace vell::test {

// A private X display for one test: its own Xvfb (and openbox on request),
// so keys typed and windows focused never reach another test running beside
// it. Both are ended by their process ids when the display is destroyed.
// Keys are pressed through XTest by keysym name ("Super_R", "a", "Escape").
class XvfbDisplay final {
public:
    // `screen` is Xvfb's screen geometry and depth, "WxHxD".
    explicit XvfbDisplay(const char* screen = "1280x800x24");
    ~XvfbDisplay();

    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool isRunning() const { return m_display != nullptr; }
    // ":N"
    const QByteArray& name() const { return m_name; }

    // Starts openbox and waits until it manages the display.
    bool startWindowManager();
    // setxkbmap on this display, e.g. "us" or "ru,us", with these XKB
    // options ("altwin:swap_alt_win") and no others.
    bool setLayout(const QString& layouts, const QString& options = {});

    // The environment of a Qt program started on `display`: on X, with
    // accessibility on.
    static QProcessEnvironment qtClientEnvironment(const QByteArray& display);

    // The ids of Xvfb and of the window manager, while they run.
    std::vector<qint64> processIds() const;

    bool key(const char* keysymName, bool down);
    bool tap(const char* keysymName) { return key(keysymName, true) && key(keysymName, false); }
    // A key by its keycode, whatever the map puts on it.
    bool keycode(unsigned code, bool down);
    // A click of the first button at (x, y) of the screen.
    bool click(int x, int y);

private:
    QProcess m_server;
    QProcess m_windowManager;
    QByteArray m_name;
    _XDisplay* m_display = nullptr;
};

} // namespace vell::test
