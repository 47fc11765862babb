#pragma once

#include "Audio/ReadAloudController.h"

#include <QCoroTask>
#include <cstdint>
#include <functional>
#include <memory>

namespace vell {

enum class VoiceTurnState { idle, listening, thinking, speaking };

// The state of a spoken conversation with the assistant, one numbered turn
// at a time: listening → thinking → speaking → idle. Every change is reported
// through `onState`; calls carrying a turn number other than the current one
// do nothing. Used on the main thread.
class VoiceTurnController final {
public:
    VoiceTurnController(std::shared_ptr<ReadAloudController> readAloud, std::function<void(VoiceTurnState)> onState);

    VoiceTurnState state() const { return m_state; }
    std::uint64_t currentTurn() const { return m_currentTurn; }

    // Starts the next turn (silencing an answer being prepared or spoken)
    // and returns its number.
    QCoro::Task<std::uint64_t> beginListening();
    bool beginThinking(std::uint64_t turn);
    // A piece of the answer: the first one moves thinking to speaking.
    QCoro::Task<void> speak(QString text, std::uint64_t turn);
    // Speaks the rest of the answer, then idle.
    QCoro::Task<void> finishTurn(std::uint64_t turn);
    QCoro::Task<void> cancel(std::uint64_t turn);

private:
    void setState(VoiceTurnState state);

    std::shared_ptr<ReadAloudController> m_readAloud;
    std::function<void(VoiceTurnState)> m_onState;
    VoiceTurnState m_state = VoiceTurnState::idle;
    std::uint64_t m_currentTurn = 0;
    LifetimeGuard m_lifetime;
};

} // namespace vell
