#pragma once

#include "Foundation/Error.h"

#include <QString>

namespace vell {

// Why a WebSocket transport cannot send or receive any more.
class WebSocketTransportError final : public Error {
public:
    enum class Kind {
        failed, // the socket reported an error
        closed, // the peer closed the connection
        handshakeTimedOut, // the opening handshake did not finish in time
        cancelled, // we closed it
    };

    WebSocketTransportError(Kind kind, QString description, int closeCode = 0)
        : m_kind(kind)
        , m_description(std::move(description))
        , m_closeCode(closeCode)
    {
    }

    Kind kind() const { return m_kind; }
    int closeCode() const { return m_closeCode; }

    QString localizedDescription() const override { return m_description; }
    QString typeName() const override { return QStringLiteral("WebSocketTransportError"); }
    int code() const override { return static_cast<int>(m_kind); }

private:
    Kind m_kind;
    QString m_description;
    int m_closeCode;
};

} // namespace vell
