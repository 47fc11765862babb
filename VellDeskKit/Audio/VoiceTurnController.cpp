/*
 * Moves a spoken exchange between listening, thinking, speaking and idle, and drives the shared
 * read-aloud controller along the way. beginListening() hands out a turn number that the later
 * calls must present, so a late call from an earlier turn has no effect. The first speak() of a
 * turn resets the reader before feeding it, and finishTurn() waits for the reader before going
 * idle.
 */
#include "Audio/VoiceTurnController.h"

namespace vell {

VoiceTurnController::VoiceTurnController(std::shared_ptr<ReadAloudController> readAloud, QObject* parent)
    : QObject(parent)
    , m_readAloud(std::move(readAloud))
{
}

void VoiceTurnController::setState(VoiceTurnState state)
{
    // Stored before the signal goes out, so a slot that calls back in finds the new state.
    m_state = state;
    Q_EMIT stateChanged(state);
}

QCoro::Task<std::uint64_t> VoiceTurnController::beginListening()
{
    if (m_state == VoiceTurnState::thinking || m_state == VoiceTurnState::speaking)
        m_readAloud->cancel();
    // Raised before the state changes, so slots see the new turn and calls holding the old number
    // are dropped. A second call while listening raises the number without a signal.
    ++m_currentTurn;
    if (m_state != VoiceTurnState::listening)
        setState(VoiceTurnState::listening);
    co_return std::uint64_t(m_currentTurn); // a copy: the member stays
}

bool VoiceTurnController::beginThinking(std::uint64_t turn)
{
    if (turn != m_currentTurn || m_state != VoiceTurnState::listening)
        return false;
    setState(VoiceTurnState::thinking);
    return true;
}

QCoro::Task<void> VoiceTurnController::speak(QString text, std::uint64_t turn)
{
    if (turn != m_currentTurn)
        co_return;
    if (m_state == VoiceTurnState::thinking) {
        m_readAloud->reset();
        setState(VoiceTurnState::speaking);
    } else if (m_state != VoiceTurnState::speaking) {
        co_return;
    }
    // The local copy keeps the reader alive through the wait, even if this object is destroyed
    // meanwhile.
    const auto readAloud = m_readAloud;
    co_await readAloud->feed(std::move(text));
}

QCoro::Task<void> VoiceTurnController::finishTurn(std::uint64_t turn)
{
    if (turn != m_currentTurn)
        co_return;
    switch (m_state) {
    case VoiceTurnState::speaking: {
        // Both locals are taken before the wait, because members may not be touched after it until
        // the token has been checked.
        auto alive = m_lifetime.alive();
        const auto readAloud = m_readAloud;
        co_await readAloud->finish();
        // A turn begun while the rest was spoken keeps its own state.
        if (alive && m_currentTurn == turn && m_state != VoiceTurnState::idle)
            setState(VoiceTurnState::idle);
        break;
    }
    case VoiceTurnState::listening:
    case VoiceTurnState::thinking:
        setState(VoiceTurnState::idle);
        break;
    case VoiceTurnState::idle:
        break;
    }
}

QCoro::Task<void> VoiceTurnController::cancel(std::uint64_t turn)
{
    if (turn != m_currentTurn)
        co_return;
    m_readAloud->cancel();
    if (m_state != VoiceTurnState::idle)
        setState(VoiceTurnState::idle);
}

} // namespace vell
