#pragma once

#include "Foundation/Async/Clock.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace vell::test {

// A fake of the realtime transcription provider on 127.0.0.1, on a port the
// system picks. A plain TCP server peeks at each upgrade request and refuses
// it (401 on a wrong bearer), stalls it, or hands it to a WebSocket server.
// It speaks as the provider does (Results, UtteranceEnd, Metadata after
// CloseStream, Error, 1011 after 10 s without audio or KeepAlive on the given
// clock), records every frame per connection and scripts faults.
class FakeRealtimeProvider final : public QObject {
    Q_OBJECT
public:
    enum class Handshake { accept, refuse, stall };

    struct Frame {
        bool binary = false;
        QByteArray data;
    };

    struct Connection {
        int index = 0;
        QByteArray authorization; // as sent
        QByteArray target; // path and query of the upgrade request
        std::vector<Frame> frames; // in arrival order
        bool open = false;
        std::optional<int> clientCloseCode;

        QByteArray audio() const;
        int audioFrameCount() const;
        QList<QByteArray> textFrames() const;
    };

    // Faults for one connection, taken in order as connections are accepted.
    struct Script {
        int dropAfterAudioFrames = -1; // reset the connection after this many audio frames
        int closeAfterAudioFrames = -1; // close with `closeCode` after this many
        int closeCode = 1000;
        bool answerFinalize = true; // a from_finalize result answers Finalize
    };

    explicit FakeRealtimeProvider(Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~FakeRealtimeProvider() override;

    quint16 port() const;
    // "ws://127.0.0.1:<port>/v1/listen?..." with a query like the minted one.
    QUrl url() const;

    // The bearer token every upgrade must carry; others get 401.
    void setExpectedToken(QByteArray token) { m_expectedToken = std::move(token); }
    const QByteArray& expectedToken() const { return m_expectedToken; }
    void setHandshake(Handshake mode) { m_handshake = mode; }
    void pushScript(Script script) { m_scripts.push_back(script); }
    // The transcript the answer to Finalize carries.
    void setFinalizeTranscript(QString text) { m_finalizeTranscript = std::move(text); }
    // Off: audio frames are counted but their bytes are not kept (a
    // long-running provider).
    void setKeepsAudio(bool keeps) { m_keepsAudio = keeps; }
    // Called for every audio frame, after it was recorded.
    std::function<void(int connection, const QByteArray& frame)> onAudio;

    int upgradeRequests() const { return m_upgradeRequests; }
    int refusedCount() const { return m_refused; }
    const std::vector<Connection>& connections() const { return m_connections; }
    const Connection& connection(int index) const { return m_connections.at(std::size_t(index)); }
    // The audio of every connection, joined in order.
    QByteArray allAudio() const;
    int audioFrameCount() const;

    // What the provider says, to the connection `index` (the last one by default).
    void sendText(const QByteArray& text, int index = -1);
    void sendBinary(const QByteArray& bytes, int index = -1);
    void sendResult(const QString& transcript, bool isFinal, bool fromFinalize = false, double start = 0,
        double duration = 0, int index = -1);
    void sendUtteranceEnd(int index = -1);
    void sendError(const QString& message, int index = -1);
    void close(int code, const QString& reason = {}, int index = -1);
    // Resets the connection at once (TCP reset).
    void drop(int index = -1);

    // Spins the event loop until `predicate` holds or `timeoutMs` of real time pass.
    static bool spinUntil(const std::function<bool()>& predicate, int timeoutMs = 5000);

    // A Results message, as the provider writes it.
    static QByteArray resultJson(const QString& transcript, bool isFinal, bool fromFinalize, double start,
        double duration, const QString& wordsJson = QStringLiteral("[]"));

private:
    struct Live {
        QPointer<QWebSocket> socket;
        QPointer<QTcpSocket> tcp;
        Script script;
        Clock::TimerId idleTimer = 0;
    };

    void onNewTcpConnection();
    void onUpgradeBytes(QTcpSocket* socket);
    void onNewWebSocket();
    void onFrame(int index, bool binary, const QByteArray& data);
    void armIdle(int index);
    int resolve(int index) const { return index < 0 ? int(m_connections.size()) - 1 : index; }

    Clock& m_clock;
    QTcpServer* m_tcp = nullptr;
    QWebSocketServer* m_ws = nullptr;
    QByteArray m_expectedToken;
    Handshake m_handshake = Handshake::accept;
    std::deque<Script> m_scripts;
    QString m_finalizeTranscript = QStringLiteral("final words");
    bool m_keepsAudio = true;
    int m_upgradeRequests = 0;
    int m_refused = 0;
    std::vector<Connection> m_connections;
    std::vector<Live> m_live;
    // Accepted upgrades waiting for their WebSocket, by peer port.
    std::map<quint16, std::pair<QByteArray, QByteArray>> m_pendingUpgrades;
    std::map<quint16, QPointer<QTcpSocket>> m_pendingTcp;
    std::vector<QPointer<QTcpSocket>> m_stalled;
};

} // namespace vell::test
