#pragma once

#include "Foundation/Json/JsonFields.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vell {

// What a realtime transcription session is for.
enum class RealtimeTranscriptionPurpose { recording, dictation };

// The kind of realtime voice session asked for.
enum class RealtimeVoiceMode { conversation, recording };

} // namespace vell

namespace vell::json {

template <> struct EnumStrings<RealtimeTranscriptionPurpose> {
    static constexpr std::array<std::pair<RealtimeTranscriptionPurpose, std::string_view>, 2> values { {
        { RealtimeTranscriptionPurpose::recording, "recording" },
        { RealtimeTranscriptionPurpose::dictation, "dictation" },
    } };
};

template <> struct EnumStrings<RealtimeVoiceMode> {
    static constexpr std::array<std::pair<RealtimeVoiceMode, std::string_view>, 2> values { {
        { RealtimeVoiceMode::conversation, "conversation" },
        { RealtimeVoiceMode::recording, "recording" },
    } };
};

} // namespace vell::json

namespace vell {

// Body that asks the service to mint a transcription session.
struct CreateRealtimeTranscriptionSessionRequest {
    std::string language;
    std::int64_t channels = 0;
    RealtimeTranscriptionPurpose purpose = RealtimeTranscriptionPurpose::recording;

    static auto jsonFields()
    {
        using R = CreateRealtimeTranscriptionSessionRequest;
        return json::FieldTable {
            json::required("language", &R::language),
            json::required("channels", &R::channels),
            json::required("purpose", &R::purpose),
        };
    }
};

// One minted transcription session: the provider's connection settings and a
// short-lived credential. The token and the minted URL (which may carry
// credentials in its query) are never printed.
struct RealtimeTranscriptionSessionConfig {
    std::string provider;
    std::string token;
    std::int64_t expiresInSeconds = 0;
    std::int64_t sampleRate = 0;
    std::string audioFormat;
    std::string language;
    std::int64_t channels = 0;
    std::string model;
    std::optional<std::int64_t> keepAliveIntervalSeconds;
    std::optional<std::string> commitStrategy;
    std::optional<bool> noVerbatim;
    std::optional<std::string> websocketURL;
    std::optional<std::string> authScheme;

    static auto jsonFields()
    {
        using R = RealtimeTranscriptionSessionConfig;
        return json::FieldTable {
            json::required("provider", &R::provider),
            json::required("token", &R::token).secret(),
            json::required("expires_in_seconds", &R::expiresInSeconds),
            json::required("sample_rate", &R::sampleRate),
            json::required("audio_format", &R::audioFormat),
            json::required("language", &R::language),
            json::required("channels", &R::channels),
            json::required("model", &R::model),
            json::optional("keep_alive_interval_seconds", &R::keepAliveIntervalSeconds),
            json::optional("commit_strategy", &R::commitStrategy),
            json::optional("no_verbatim", &R::noVerbatim),
            json::optional("websocket_url", &R::websocketURL).secret(),
            json::optional("auth_scheme", &R::authScheme),
        };
    }
};

// Body that asks the service for a realtime voice session.
struct CreateRealtimeVoiceSessionRequest {
    RealtimeVoiceMode mode = RealtimeVoiceMode::conversation;
    std::optional<std::string> modelId; // travels as "agent_id"
    bool includeConversationId = false;
    std::optional<std::string> branchId;
    std::optional<std::string> environment;

    static auto jsonFields()
    {
        using R = CreateRealtimeVoiceSessionRequest;
        return json::FieldTable {
            json::required("mode", &R::mode),
            json::optional("agent_id", &R::modelId),
            json::required("include_conversation_id", &R::includeConversationId),
            json::optional("branch_id", &R::branchId),
            json::optional("environment", &R::environment),
        };
    }
};

// The service's answer to a voice session request. The signed URL opens the
// session and is never printed.
struct RealtimeVoiceSession {
    std::string provider;
    std::string mode; // the service's own name; any text is accepted
    std::string agentId;
    std::string signedURL;
    std::int64_t expiresInSeconds = 0;
    std::optional<std::string> environment;
    std::optional<std::string> branchId;

    static auto jsonFields()
    {
        using R = RealtimeVoiceSession;
        return json::FieldTable {
            json::required("provider", &R::provider),
            json::required("mode", &R::mode),
            json::required("agent_id", &R::agentId),
            json::required("signed_url", &R::signedURL).secret(),
            json::required("expires_in_seconds", &R::expiresInSeconds),
            json::optional("environment", &R::environment),
            json::optional("branch_id", &R::branchId),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAccount.cpp.
extern template struct vell::json::Codec<vell::CreateRealtimeTranscriptionSessionRequest>;
extern template struct vell::json::Codec<vell::RealtimeTranscriptionSessionConfig>;
extern template struct vell::json::Codec<vell::CreateRealtimeVoiceSessionRequest>;
extern template struct vell::json::Codec<vell::RealtimeVoiceSession>;
