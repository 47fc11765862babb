#pragma once

#include "Foundation/Error.h"

#include <QString>

namespace vell {

// A failed transfer as the network stack reports it: the numeric error code
// (a QNetworkReply::NetworkError value, or a negative code of our own), the
// stack's description and whether the transfer was cancelled by us or ran out
// of time. Qt reports both of the latter as OperationCanceledError, so the
// caller that aborted the reply says which it was.
//
// The description is kept without URL queries or fragments: Qt puts the
// request URL into its error strings, and a query can carry a token.
class TransportError final : public Error {
public:
    enum class Reason { failed, cancelled, timedOut };
    // The code of a reply refused for passing the size limit: the network
    // worked, the answer was too large to keep.
    static constexpr int kReplyTooLarge = -101;
    // The code of a reply refused because the replies in flight together
    // would pass their shared memory budget: nothing was wrong with this
    // one, and it may well succeed once the others have ended.
    static constexpr int kReplyOverBudget = -102;

    TransportError(int networkErrorCode, const QString& description, Reason reason = Reason::failed);

    int networkErrorCode() const { return m_networkErrorCode; }
    Reason reason() const { return m_reason; }
    bool isCancellation() const { return m_reason == Reason::cancelled; }
    bool isTimeout() const { return m_reason == Reason::timedOut; }

    QString localizedDescription() const override { return m_description; }
    QString typeName() const override { return QStringLiteral("TransportError"); }
    int code() const override { return m_networkErrorCode; }

private:
    int m_networkErrorCode;
    QString m_description;
    Reason m_reason;
};

} // namespace vell
