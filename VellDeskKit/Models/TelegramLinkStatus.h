#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Foundation/Json/WireTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

namespace vell {

// Whether a Telegram account is linked, and which. Telegram user ids are
// 64-bit and kept exactly.
struct TelegramLinkStatus {
    bool linked = false;
    std::string botUsername;
    std::optional<std::int64_t> telegramUserID;
    std::optional<std::string> username;
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::optional<Timestamp> linkedAt;

    static auto jsonFields()
    {
        using S = TelegramLinkStatus;
        return json::FieldTable {
            json::required("linked", &S::linked),
            json::required("bot_username", &S::botUsername),
            json::optional("telegram_user_id", &S::telegramUserID),
            json::optional("username", &S::username),
            json::optional("first_name", &S::firstName),
            json::optional("last_name", &S::lastName),
            json::optional("linked_at", &S::linkedAt),
        };
    }
};

// Pairing links from POST /api/telegram/link/start. Both links carry the
// pairing token, so they are never printed; they stay plain text.
struct TelegramPairing {
    std::string botUsername;
    std::string deepLink;
    std::string webLink;
    Timestamp expiresAt {};

    static auto jsonFields()
    {
        using P = TelegramPairing;
        return json::FieldTable {
            json::required("bot_username", &P::botUsername),
            json::required("deep_link", &P::deepLink).secret(),
            json::required("web_link", &P::webLink).secret(),
            json::required("expires_at", &P::expiresAt),
        };
    }
};

// Body of POST /api/telegram/link/claim: the code the bot gave the user.
struct TelegramLinkCodeClaimRequest {
    std::string code;

    static auto jsonFields()
    {
        return json::FieldTable { json::required("code", &TelegramLinkCodeClaimRequest::code).secret() };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAccount.cpp.
extern template struct vell::json::Codec<vell::TelegramLinkStatus>;
extern template struct vell::json::Codec<vell::TelegramPairing>;
extern template struct vell::json::Codec<vell::TelegramLinkCodeClaimRequest>;
