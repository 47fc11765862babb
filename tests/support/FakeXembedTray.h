#pragma once

#include <QByteArray>
#include <optional>

struct _XDisplay;

namespace vell::test {

// A bare XEmbed system tray, as stalonetray or a panel's tray runs it: it
// owns the screen's _NET_SYSTEM_TRAY_S<n> selection and records the icon
// windows that ask to dock. It embeds nothing.
class FakeXembedTray final {
public:
    explicit FakeXembedTray(const QByteArray& display);
    ~FakeXembedTray();

    FakeXembedTray(const FakeXembedTray&) = delete;
    FakeXembedTray& operator=(const FakeXembedTray&) = delete;

    // False when the display could not be opened or the selection was taken.
    bool isRunning() const { return m_running; }
    // The icon window of the first dock request within `timeoutMs`.
    std::optional<unsigned long> waitForDockRequest(int timeoutMs);

private:
    _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
    unsigned long m_opcode = 0;
    bool m_running = false;
};

} // namespace vell::test
