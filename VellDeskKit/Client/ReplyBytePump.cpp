#include "Client/ReplyBytePump.h"

#include "Client/NetworkTransfer.h"
#include "Foundation/Error.h"
#include "Foundation/TransportError.h"

#include <QNetworkReply>
#include <QTimer>

namespace vell {

QPointer<ReplyBytePump> ReplyBytePump::start(QNetworkReply* reply, Callbacks callbacks)
{
    auto* pump = new ReplyBytePump(reply, std::move(callbacks));
    QPointer<ReplyBytePump> guarded(pump);
    // Bytes that arrived with the head are taken on the next turn, so the
    // caller can hand out the stream first.
    QTimer::singleShot(0, pump, [pump] {
        pump->readAvailable();
        if (!pump->m_closed && pump->m_reply->isFinished())
            pump->onFinished();
    });
    return guarded;
}

ReplyBytePump::ReplyBytePump(QNetworkReply* reply, Callbacks callbacks)
    : m_reply(reply)
    , m_callbacks(std::move(callbacks))
{
    // The pump, and the reply with it, live no longer than the manager: a
    // reply left over once the manager is gone must never be touched again.
    setParent(reply->manager());
    reply->setParent(this);
    connect(reply, &QNetworkReply::readyRead, this, &ReplyBytePump::readAvailable);
    connect(reply, &QNetworkReply::finished, this, &ReplyBytePump::onFinished);
}

ReplyBytePump::~ReplyBytePump()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_callbacks.cancelled)
        m_callbacks.cancelled();
}

namespace {

// What the pump hands on in one turn of the event loop at most: a backlog
// (a fast sender, a slow turn) is taken a piece a turn, so that whoever
// parses and shows it never holds the loop for long.
constexpr qint64 kBytesPerTurn = 64 * 1024;

} // namespace

void ReplyBytePump::readAvailable()
{
    // A read already waits for the next turn: it takes these bytes too.
    if (m_closed || m_readScheduled)
        return;
    const QByteArray chunk = m_reply->read(kBytesPerTurn);
    if (!chunk.isEmpty() && !m_callbacks.bytes(chunk)) {
        stop();
        return;
    }
    if (m_closed)
        return;
    // After a piece the next read waits for the next turn, whether its bytes
    // are buffered already or are told by a readyRead later in this turn (the
    // network thread posts its pieces in bursts): a piece a turn, always.
    if (!chunk.isEmpty() || m_reply->bytesAvailable() > 0) {
        m_readScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_readScheduled = false;
            readAvailable();
        });
        return;
    }
    // The end is told once every byte before it has been handed on.
    if (m_finishPending)
        finish();
}

void ReplyBytePump::onFinished()
{
    if (m_closed)
        return;
    m_finishPending = true;
    readAvailable();
}

void ReplyBytePump::finish()
{
    if (m_closed)
        return;
    const auto failure = NetworkTransfer::transportFailure(m_reply, m_stoppedByUs);
    const bool failed = m_reply->error() != QNetworkReply::NoError;
    auto callbacks = m_callbacks;
    close();
    if (!failed) {
        callbacks.ended();
        return;
    }
    QString description = m_reply->errorString();
    bool cancelled = m_stoppedByUs;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const TransportError& error) {
            description = error.localizedDescription();
            cancelled = error.isCancellation();
        } catch (const std::exception& error) {
            description = describeException(error);
        }
    }
    if (cancelled)
        callbacks.cancelled();
    else
        callbacks.failed(description);
}

void ReplyBytePump::stop()
{
    if (m_closed)
        return;
    m_stoppedByUs = true;
    auto cancelled = m_callbacks.cancelled;
    close();
    m_reply->abort();
    cancelled();
}

void ReplyBytePump::close()
{
    m_closed = true;
    disconnect(m_reply, nullptr, this, nullptr);
    deleteLater();
}

} // namespace vell
