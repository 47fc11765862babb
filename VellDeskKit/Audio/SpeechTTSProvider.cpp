/*
 * Makes a callback-driven speech engine awaitable. speak() parks its coroutine in a Waiter, which
 * is released by the engine's state changes, stop(), a newer speak(), the start timeout or the
 * destructor. Each of these first takes the Waiter out of m_continuation under the mutex, so
 * competing endings do not release the same one twice. A parked coroutine is resumed through the
 * main loop, not from inside the engine's signal.
 */
#include "Audio/SpeechTTSProvider.h"

#include "Audio/QtSpeechSynthesizer.h"

#include <QCoreApplication>
#include <QStringView>
#include <coroutine>
#include <utility>

namespace vell {

// One utterance's suspended speak(): resumed exactly once, on the main loop.
struct SpeechTTSProvider::Waiter {
    std::mutex mutex;
    bool resumed = false;
    std::coroutine_handle<> handle;

    void resume()
    {
        std::coroutine_handle<> waiting;
        {
            std::lock_guard lock(mutex);
            if (resumed)
                return;
            // Set even when no handle is stored yet: an ending that comes before the co_await then
            // lets the await pass without suspending.
            resumed = true;
            waiting = std::exchange(handle, nullptr);
        }
        if (waiting)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }

    struct Awaiter {
        std::shared_ptr<Waiter> waiter;
        bool await_ready() const
        {
            std::lock_guard lock(waiter->mutex);
            return waiter->resumed;
        }
        // resume() may have run since await_ready(), so the flag is checked again under the lock
        // that also stores the handle. Without this the wake-up could be lost and the coroutine
        // would stay suspended.
        bool await_suspend(std::coroutine_handle<> h) const
        {
            std::lock_guard lock(waiter->mutex);
            if (waiter->resumed)
                return false;
            waiter->handle = h;
            return true;
        }
        void await_resume() const { }
    };
};

SpeechTTSProvider::SpeechTTSProvider(
    std::unique_ptr<SpeechSynthesizer> synthesizer, QString language, double rate, Clock& clock)
    : m_synthesizer(synthesizer ? std::move(synthesizer) : std::make_unique<QtSpeechSynthesizer>())
    , m_language(std::move(language))
    , m_rate(rate)
    , m_clock(clock)
{
    QObject::connect(m_synthesizer.get(), &SpeechSynthesizer::stateChanged, m_synthesizer.get(),
        [this](SpeechSynthesizer::State state) { onStateChanged(state); });
}

SpeechTTSProvider::~SpeechTTSProvider()
{
    cancelStartTimer();
    // Disconnected before stop(), so a state change that stop() causes does not call back into an
    // object being destroyed.
    QObject::disconnect(m_synthesizer.get(), nullptr, nullptr, nullptr);
    m_synthesizer->stop();
    resumeContinuation();
}

QString SpeechTTSProvider::languageCode(const QString& text, const QString& fallback)
{
    int cyrillic = 0;
    int latin = 0;
    for (const char32_t scalar : QStringView(text).toUcs4()) {
        if (scalar >= 0x0400 && scalar <= 0x04FF)
            ++cyrillic;
        else if ((scalar >= U'A' && scalar <= U'Z') || (scalar >= U'a' && scalar <= U'z'))
            ++latin;
    }
    // "Привет Bob" has 6 Cyrillic and 3 Latin letters and gives "ru-RU"; a tie does too. Digits
    // and punctuation count for neither side, so "123" gives the fallback.
    return cyrillic > 0 && latin <= cyrillic ? QStringLiteral("ru-RU") : fallback;
}

QCoro::Task<void> SpeechTTSProvider::speak(QString text)
{
    auto waiter = std::make_shared<Waiter>();
    std::shared_ptr<Waiter> replaced;
    {
        std::lock_guard lock(m_mutex);
        // The new Waiter is in place before say() runs, so a report made during say() already
        // meets the current utterance.
        replaced = std::exchange(m_continuation, waiter);
        m_started = false;
    }
    if (replaced)
        replaced->resume();
    cancelStartTimer();
    // An engine that never starts this utterance must not hold its caller.
    m_startTimer = m_clock.scheduleAfter(startTimeout, [this, weak = std::weak_ptr<Waiter>(waiter)] {
        // The timer has fired, so its id is forgotten before anything could try to cancel it.
        m_startTimer = 0;
        std::shared_ptr<Waiter> stuck;
        {
            std::lock_guard lock(m_mutex);
            // The weak pointer identifies the utterance this timer was set for. If a newer speak()
            // has taken over, the comparison fails and that one is left alone; if both sides are
            // null, there is nothing to resume below.
            if (m_started || m_continuation != weak.lock())
                return;
            stuck = std::exchange(m_continuation, nullptr);
        }
        if (stuck)
            stuck->resume();
    });
    m_synthesizer->say(text, languageCode(text, m_language), m_rate);
    // An engine that was in the error state before may signal no change, so the state is asked for
    // directly. The Waiter is then already marked as resumed and the await below does not suspend.
    if (m_synthesizer->state() == SpeechSynthesizer::State::error)
        resumeContinuation();
    // A named awaiter: g++ 12 frees a braced temporary awaited in place
    // before the coroutine resumes.
    Waiter::Awaiter awaiter { std::move(waiter) };
    co_await awaiter;
}

void SpeechTTSProvider::stop()
{
    m_synthesizer->stop();
    // If the engine reported its end during stop(), the Waiter is already taken and this does
    // nothing.
    resumeContinuation();
}

void SpeechTTSProvider::onStateChanged(SpeechSynthesizer::State state)
{
    switch (state) {
    case SpeechSynthesizer::State::speaking: {
        std::lock_guard lock(m_mutex);
        if (m_continuation)
            m_started = true;
        break;
    }
    case SpeechSynthesizer::State::ready: {
        bool finished = false;
        {
            std::lock_guard lock(m_mutex);
            // Before the current utterance was seen speaking, "ready" is the
            // end of the one it replaced.
            finished = m_started;
        }
        if (finished)
            resumeContinuation();
        break;
    }
    case SpeechSynthesizer::State::error:
        resumeContinuation();
        break;
    case SpeechSynthesizer::State::paused:
        break;
    }
}

void SpeechTTSProvider::resumeContinuation()
{
    std::shared_ptr<Waiter> current;
    {
        std::lock_guard lock(m_mutex);
        current = std::exchange(m_continuation, nullptr);
        m_started = false;
    }
    if (current) {
        cancelStartTimer();
        current->resume();
    }
}

void SpeechTTSProvider::cancelStartTimer()
{
    if (m_startTimer != 0)
        m_clock.cancel(std::exchange(m_startTimer, 0));
}

} // namespace vell
