#pragma once

#include "Client/ClientRequest.h"
#include "Client/ReplyBudget.h"
#include "Foundation/Async/CancellationToken.h"
#include "Foundation/TransportError.h"

#include <QCoroTask>
#include <QNetworkReply>
#include <QPointer>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vell {

// The reply of a transfer whose body is still arriving. Owns the reply:
// letting go of it aborts the transfer.
class OpenReply final {
public:
    OpenReply() = default;
    explicit OpenReply(QNetworkReply* reply);
    OpenReply(OpenReply&& other) noexcept;
    OpenReply& operator=(OpenReply&& other) noexcept;
    OpenReply(const OpenReply&) = delete;
    OpenReply& operator=(const OpenReply&) = delete;
    ~OpenReply();

    QNetworkReply* reply() const { return m_reply.data(); }
    // Hands the reply over; the caller then owns it.
    QNetworkReply* release();
    int statusCode() const;

private:
    QPointer<QNetworkReply> m_reply;
};

// Sends requests on one QNetworkAccessManager and follows redirects itself,
// so that "Authorization" and a request's body only ever go to the origin
// they were meant for (a redirect elsewhere with a body is not followed: the
// 3xx stands as the reply) and an https request is never sent on over plain
// http. Cancellation aborts the reply; a cancellation and a time-out (idle,
// or past the request's overall deadline) both surface as TransportError,
// told apart by its reason.
class NetworkTransfer final {
public:
    static constexpr int kMaxRedirects = 10;
    // The largest whole reply read into memory (a JSON reply): 128 MiB.
    static constexpr qsizetype kMaxReplyBytes = 128 * 1024 * 1024;
    // Our own TransportError code for a reply over its limit.
    static constexpr int kReplyTooLarge = TransportError::kReplyTooLarge;
    // And for one refused because the replies in flight would together pass
    // their shared budget.
    static constexpr int kReplyOverBudget = TransportError::kReplyOverBudget;
    // The read buffer of a reply: the network stack reads on from the socket
    // as we take bytes out, so what waits there for us stays within a few of
    // these (Qt keeps to it only roughly while bytes pour in).
    static constexpr qint64 kReadBufferBytes = 1024 * 1024;

    // Sends the request and waits for the whole reply, within the request's
    // deadline. Returns nullopt when the peer did not answer with HTTP.
    // Throws TransportError when the transfer failed or timed out, and (code
    // kReplyTooLarge) as soon as the body passes `limit` bytes, declared or
    // sent: the transfer is then aborted and what was read is freed. The
    // body is read as it arrives and its room never grows past `limit`, so
    // what is held stays near the limit. The room is taken from `budget`
    // (ReplyBudget::shared() when none is given) while the body arrives and
    // given back when the reply is handed over or fails; a body whose growth
    // would take the budget past its total fails at once, as above, with
    // the code kReplyOverBudget.
    static QCoro::Task<std::optional<HTTPReply>> send(QNetworkAccessManager* manager, BuiltRequest request,
        CancellationToken token = {}, qsizetype limit = kMaxReplyBytes, ReplyBudget* budget = nullptr);

    // Sends the request and waits for the reply's head only, within the
    // request's deadline (the body is the caller's to read). Returns an empty
    // OpenReply (reply() == nullptr) when the peer did not answer with HTTP.
    static QCoro::Task<OpenReply> open(
        QNetworkAccessManager* manager, BuiltRequest request, CancellationToken token = {});

    // Reads the rest of an open reply's body, at most `limit` bytes; stops at
    // the limit, at the end or at a failure, and never throws.
    static QCoro::Task<QByteArray> readBody(QNetworkReply* reply, qsizetype limit);

    // The transport failure of a finished reply, or nullopt when it carries an
    // HTTP status. `cancelledByUs` tells a cancellation from a time-out.
    static std::exception_ptr transportFailure(QNetworkReply* reply, bool cancelledByUs);
};

} // namespace vell
