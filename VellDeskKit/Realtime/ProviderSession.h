#pragma once

#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"
#include "Models/LiveTranscriptSegment.h"
#include "Realtime/TranscriptionEvent.h"

#include <QByteArray>
#include <QCoroTask>
#include <vector>

namespace vell {

// One streaming session with a realtime speech-to-text provider. Lives on the
// main thread; one operation runs at a time between its awaits. Expected
// order: connect() once, any number of sendAudio(), commit() at most once,
// then finish() for the final segments or close() at any time to abandon.
class ProviderSession {
public:
    virtual ~ProviderSession() = default;

    // The consumer end of the event stream, handed out once (later calls get
    // an invalid stream). It ends after `closed`, or without one when a
    // session that never connected is finished.
    virtual AsyncStream<TranscriptionEvent> events() = 0;

    virtual QCoro::Task<void> connect() = 0;
    // 16-bit PCM.
    virtual QCoro::Task<void> sendAudio(QByteArray audio) = 0;
    // Asks for the final result of the audio sent so far.
    virtual QCoro::Task<void> commit() = 0;
    // Ends the session; returns the committed segments in order. A cancelled
    // token stops the wait for the provider's last results at once.
    virtual QCoro::Task<std::vector<LiveTranscriptSegment>> finish(
        Clock::Duration timeout, CancellationToken token = {})
        = 0;
    // Abandons the session.
    virtual QCoro::Task<void> close() = 0;
};

} // namespace vell
