/*
 * Carries one item of a provider session's event stream as a plain tagged record. The `kind` tells
 * a reader which of the payload fields below it counts; the rest keep their defaults. Producers
 * build an event through the static functions, each of which starts from a default event and sets
 * its kind together with the matching payload, so the two agree. The payloads are moved in, and
 * the finished event owns its data.
 */
#pragma once

#include "Models/LiveTranscriptSegment.h"
#include "Realtime/ProviderCloseReason.h"
#include "Realtime/ProviderError.h"
#include "Realtime/VoiceProfile.h"

#include <QString>
#include <optional>

namespace vell {

// What a provider session learns, in order, on its event stream.
struct TranscriptionEvent {
    enum class Kind {
        opened, // `sessionId`
        interim, // `text`, `language`: replaces the previous interim text
        committed, // `segment`: a final segment
        voiceProfile, // `profile`
        providerWarning, // `warning`: the session stays open
        usage, // `promptedSeconds`
        closed, // `closeReason`: the last event
    };

    // The default matters: opened() sets only the session id and relies on it.
    Kind kind = Kind::opened;
    QString sessionId;
    QString text;
    std::optional<QString> language;
    std::optional<LiveTranscriptSegment> segment;
    std::optional<VoiceProfile> profile;
    std::optional<ProviderError> warning;
    // Means something for a `usage` event alone; the 0 in other kinds is not a report of no usage.
    double promptedSeconds = 0;
    ProviderCloseReason closeReason;

    static TranscriptionEvent opened(QString sessionId)
    {
        TranscriptionEvent event;
        event.sessionId = std::move(sessionId);
        return event;
    }
    // A language that is not known stays an empty optional, distinct from an empty text.
    static TranscriptionEvent interim(QString text, std::optional<QString> language)
    {
        TranscriptionEvent event;
        event.kind = Kind::interim;
        event.text = std::move(text);
        event.language = std::move(language);
        return event;
    }
    static TranscriptionEvent committed(LiveTranscriptSegment segment)
    {
        TranscriptionEvent event;
        event.kind = Kind::committed;
        event.segment = std::move(segment);
        return event;
    }
    static TranscriptionEvent voice(VoiceProfile profile)
    {
        TranscriptionEvent event;
        event.kind = Kind::voiceProfile;
        event.profile = std::move(profile);
        return event;
    }
    static TranscriptionEvent providerWarning(ProviderError warning)
    {
        TranscriptionEvent event;
        event.kind = Kind::providerWarning;
        event.warning = std::move(warning);
        return event;
    }
    static TranscriptionEvent usage(double promptedSeconds)
    {
        TranscriptionEvent event;
        event.kind = Kind::usage;
        event.promptedSeconds = promptedSeconds;
        return event;
    }
    static TranscriptionEvent closed(ProviderCloseReason reason)
    {
        TranscriptionEvent event;
        event.kind = Kind::closed;
        event.closeReason = reason;
        return event;
    }
};

} // namespace vell
