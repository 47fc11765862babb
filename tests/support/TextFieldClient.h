#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <functional>
#include <optional>

namespace vell::test {

// Drives the text-field program (tests/TextFieldProgram) on a display: its
// own process, on X, with accessibility on. The waits run the event loop.
class TextFieldClient final {
public:
    struct Options {
        QString kind = QStringLiteral("line"); // line, password or plain
        QString text = {};
        std::optional<int> cursor = {};
        std::optional<std::pair<int, int>> selection = {}; // start, length
        QString title = QStringLiteral("Text field");
        // A line that takes no more than this many characters.
        std::optional<int> maxLength = {};
        // Off: the program never reaches the accessibility bus, like an
        // application without AT-SPI.
        bool accessible = true;
        // The Qt platform, when not X's ("wayland": a native Wayland window).
        QString qtPlatform = {};
    };

    TextFieldClient() = default;
    ~TextFieldClient();

    // Starts the program and waits until its window is shown.
    bool start(const QByteArray& display, const Options& options);
    qint64 processId() const { return m_process.processId(); }
    quint64 windowId() const { return m_windowId; }

    // Each wait returns as soon as what it waits for is reported; its limit
    // only ends a run that is broken, so it lies far past what a loaded
    // machine takes (a window manager activating a window took over 5 s).
    static constexpr int kGuardMs = 60000;

    // Waits for a report line starting with `prefix` that arrives after the
    // reports already read; its rest, or none after `timeoutMs`.
    std::optional<QByteArray> waitFor(const QByteArray& prefix, int timeoutMs = kGuardMs);
    // Waits until the field's text (as last reported) satisfies `accept`.
    bool waitForText(const std::function<bool(const QString&)>& accept, int timeoutMs = kGuardMs);
    QString text() const { return m_text; }
    bool isActive() const { return m_active; }
    bool waitUntilActive(int timeoutMs = kGuardMs);

    void focus();
    // The program's clipboard text, read through X.
    std::optional<QString> clipboard();

private:
    void readLines();

    QProcess m_process;
    QByteArray m_buffer;
    QList<QByteArray> m_lines;
    quint64 m_windowId = 0;
    QString m_text;
    bool m_active = false;
};

} // namespace vell::test
