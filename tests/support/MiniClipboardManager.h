#pragma once

#include <QByteArray>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

struct _XDisplay;

namespace vell::test {

// A clipboard manager in miniature on a display of its own: owns
// CLIPBOARD_MANAGER and, asked to SAVE_TARGETS, reads the clipboard's
// TARGETS and then its UTF8_STRING, keeps both and says it is done. Serves
// on a thread of its own, so that an owner blocked handing over is answered.
class MiniClipboardManager final {
public:
    explicit MiniClipboardManager(const QByteArray& displayName);
    ~MiniClipboardManager();

    bool isRunning() const { return m_display != nullptr; }
    // What the last hand-over saved; empty before one.
    QByteArray savedText() const;
    QStringList offeredTargets() const;

private:
    void run();

    _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
    std::atomic<bool> m_stopping { false };
    mutable std::mutex m_mutex;
    QByteArray m_saved;
    QStringList m_targets;
    std::thread m_thread;
};

} // namespace vell::test
