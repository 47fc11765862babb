#pragma once

#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <functional>

class QNetworkReply;

namespace vell {

// Hands the body of an open reply to a consumer as it arrives, on the main
// thread, and owns the reply from then on. `stop()` aborts the transfer;
// after it (or once the consumer returns false) no callback runs again.
class ReplyBytePump final : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<bool(QByteArrayView)> bytes; // false: stop reading
        std::function<void()> ended;
        std::function<void(const QString& description)> failed;
        std::function<void()> cancelled;
    };

    // Starts pumping; the pump deletes itself and the reply when done.
    static QPointer<ReplyBytePump> start(QNetworkReply* reply, Callbacks callbacks);

    void stop();

    // A pump that goes with its manager, before it ended, reports the
    // transfer cancelled, so its consumer is not left waiting.
    ~ReplyBytePump() override;

private:
    ReplyBytePump(QNetworkReply* reply, Callbacks callbacks);
    void readAvailable();
    void onFinished();
    void finish();
    void close();

    QNetworkReply* m_reply;
    Callbacks m_callbacks;
    bool m_closed = false;
    bool m_stoppedByUs = false;
    bool m_readScheduled = false;
    bool m_finishPending = false;
};

} // namespace vell
