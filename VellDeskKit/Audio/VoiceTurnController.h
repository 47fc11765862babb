#pragma once

#include "Audio/ReadAloudController.h"

#include <QCoroTask>
#include <QObject>
#include <cstdint>
#include <memory>

namespace vell {

enum class VoiceTurnState { idle, listening, thinking, speaking };

// The state of a spoken conversation with the assistant, one numbered turn
// at a time: listening → thinking → speaking → idle. Every change is reported
// through `stateChanged`; calls carrying a turn number other than the current
// one do nothing. Used on the main thread.
class VoiceTurnController final : public QObject {
    Q_OBJECT
public:
    explicit VoiceTurnController(std::shared_ptr<ReadAloudController> readAloud, QObject* parent = nullptr);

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

Q_SIGNALS:
    void stateChanged(vell::VoiceTurnState state);

private:
    void setState(VoiceTurnState state);

    std::shared_ptr<ReadAloudController> m_readAloud;
    VoiceTurnState m_state = VoiceTurnState::idle;
    std::uint64_t m_currentTurn = 0;
    LifetimeGuard m_lifetime;
};

} // namespace vell
