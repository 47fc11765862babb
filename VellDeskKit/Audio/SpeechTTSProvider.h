#pragma once

#include "Audio/SpeechSynthesizer.h"
#include "Audio/TTSProvider.h"
#include "Foundation/Async/Clock.h"

#include <memory>
#include <mutex>

namespace vell {

// Read-aloud's speech: each speak() says one text through a SpeechSynthesizer
// and waits until the engine has finished it, it was stopped, or the next
// speak() replaced it. Russian text (at least one Cyrillic letter and no more
// Latin letters than Cyrillic ones) gets a Russian voice, other text the
// provider's language.
//
// The engine's reports are matched to the utterance they belong to: a
// "finished" that arrives before the new utterance was seen speaking belongs
// to the one it replaced and is ignored. An engine that never starts an
// utterance releases its waiter after `startTimeout`.
class SpeechTTSProvider final : public TTSProvider {
public:
    static constexpr Clock::Duration startTimeout = std::chrono::seconds(10);

    // Without a synthesizer, the speech-dispatcher one. `rate` on the
    // synthesizer's scale (0 is the normal rate).
    explicit SpeechTTSProvider(std::unique_ptr<SpeechSynthesizer> synthesizer = nullptr,
        QString language = QStringLiteral("en-US"), double rate = 0.0, Clock& clock = Clock::system());
    ~SpeechTTSProvider() override;

    QCoro::Task<void> speak(QString text) override;
    void stop() override;

    const QString& language() const { return m_language; }
    double rate() const { return m_rate; }

    // "ru-RU" for Russian text, else `fallback`.
    static QString languageCode(const QString& text, const QString& fallback);

    struct Waiter;

private:
    void onStateChanged(SpeechSynthesizer::State state);
    void resumeContinuation();
    void cancelStartTimer();

    std::unique_ptr<SpeechSynthesizer> m_synthesizer;
    QString m_language;
    double m_rate;
    Clock& m_clock;
    std::mutex m_mutex; // guards m_continuation and m_started
    std::shared_ptr<Waiter> m_continuation;
    bool m_started = false; // the current utterance was seen speaking
    Clock::TimerId m_startTimer = 0;
};

} // namespace vell
