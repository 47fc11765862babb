/*
 * Carries how a WebSocket opening failed, as a kind plus optional details. Instances come from the
 * static factories, since the constructor that sets the kind is private.
 */
#pragma once

#include "Foundation/Error.h"

#include <QString>
#include <optional>

namespace vell {

// How a WebSocket's opening handshake failed.
class HandshakeError final : public Error {
public:
    // code() returns these positions as numbers, 0 for closedBeforeOpen up to 2 for timedOut, so
    // reordering or inserting a kind changes the reported codes.
    enum class Kind {
        closedBeforeOpen, // `closeCode`, `reason`
        completedBeforeOpen, // `underlyingDescription`, when the socket failed with an error
        timedOut,
    };

    static HandshakeError closedBeforeOpen(int closeCode, std::optional<QString> reason);
    static HandshakeError completedBeforeOpen(std::optional<QString> underlyingDescription = std::nullopt);
    static HandshakeError timedOut() { return HandshakeError(Kind::timedOut); }

    Kind kind() const { return m_kind; }
    // Stays 0 for the kinds that have no close code.
    int closeCode() const { return m_closeCode; }
    const std::optional<QString>& reason() const { return m_reason; }
    const std::optional<QString>& underlyingDescription() const { return m_underlying; }

    QString localizedDescription() const override;
    QString typeName() const override { return QStringLiteral("HandshakeError"); }
    int code() const override { return static_cast<int>(m_kind); }

private:
    explicit HandshakeError(Kind kind)
        : m_kind(kind)
    {
    }

    Kind m_kind;
    int m_closeCode = 0;
    std::optional<QString> m_reason;
    std::optional<QString> m_underlying;
};

} // namespace vell
