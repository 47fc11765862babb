#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

namespace vell::test {

// Drives the agent window program (tests/AgentWindowProgram) on a display:
// its own process, on X, with accessibility on. The waits run the event loop.
// A stopped program is woken before it is ended.
class AgentWindowClient final {
public:
    AgentWindowClient() = default;
    ~AgentWindowClient();

    AgentWindowClient(const AgentWindowClient&) = delete;
    AgentWindowClient& operator=(const AgentWindowClient&) = delete;

    // Starts `program` with `args` and waits until its window is shown.
    bool start(const QString& program, const QByteArray& display, const QStringList& args);
    qint64 processId() const { return m_process.processId(); }

    // The rest of the next report line starting with `prefix`, or none after
    // `timeoutMs` or once the program has ended.
    std::optional<QByteArray> waitFor(const QByteArray& prefix, int timeoutMs = 5000);

private:
    QProcess m_process;
    QByteArray m_buffer;
};

} // namespace vell::test
