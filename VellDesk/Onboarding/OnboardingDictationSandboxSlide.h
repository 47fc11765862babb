#pragma once

#include "Foundation/Async/Clock.h"
#include "Onboarding/OnboardingSlide.h"
#include "Shell/DictationEngine.h"

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;

namespace vell {

class OnboardingDictation;
class VellPrimaryButton;

// The first try of dictation after sign-in: a compose field to dictate into
// with the global key, the engine's progress under it, and Continue once the
// field holds text. The page never drives the engine; it merges each final
// transcript into its field 0.25 s after the engine is idle again, unless
// the engine's paste already put it there.
class OnboardingDictationSandboxSlide final : public OnboardingSlide {
    Q_OBJECT
public:
    static constexpr Clock::Duration kMergeDelay = std::chrono::milliseconds(250);
    static constexpr Clock::Duration kFocusDelay = std::chrono::milliseconds(450);

    struct PendingFinalTranscript {
        QString text;
        std::optional<QString> textBeforeUtterance;
        friend bool operator==(const PendingFinalTranscript&, const PendingFinalTranscript&) = default;
    };

    OnboardingDictationSandboxSlide(LanguageManager& language, AppSettings& appSettings, OnboardingDictation& dictation,
        Clock& clock, QWidget* parent = nullptr);
    ~OnboardingDictationSandboxSlide() override;

    QPlainTextEdit* composeField() const { return m_field; }
    bool hasDictatedOnce() const { return m_hasDictatedOnce; }
    const std::optional<PendingFinalTranscript>& pendingFinalTranscript() const { return m_pending; }
    const std::optional<QString>& textBeforeCurrentUtterance() const { return m_textBeforeUtterance; }
    // Return: Continue, once it is enabled.
    void pressDefaultAction();

Q_SIGNALS:
    // Continue, once the user has dictated.
    void continueRequested();

protected:
    void retranslate() override;
    void activeChanged(bool active) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void engineChanged();
    void stateChanged(DictationEngine::State oldState, DictationEngine::State newState);
    void transcriptChanged(const std::optional<QString>& oldValue, const std::optional<QString>& newValue);
    void schedulePendingAppend();
    void cancelPendingAppend();
    void applyFinalTranscript(const PendingFinalTranscript& pending);
    void textChanged();
    void setHasDictatedOnce();
    void restyleField();

    OnboardingDictation& m_dictation;
    Clock& m_clock;
    DictationEngine::State m_seenState;
    std::optional<QString> m_seenTranscript;
    bool m_hasDictatedOnce = false;
    std::optional<QString> m_textBeforeUtterance;
    std::optional<PendingFinalTranscript> m_pending;
    std::optional<Clock::TimerId> m_appendTimer;
    std::optional<Clock::TimerId> m_focusTimer;

    QLabel* m_title = nullptr;
    QLabel* m_hold = nullptr;
    QLabel* m_keyCap = nullptr;
    QLabel* m_holdRest = nullptr;
    QLabel* m_caption = nullptr;
    QPlainTextEdit* m_field = nullptr;
    QLabel* m_stateSymbol = nullptr;
    QLabel* m_stateText = nullptr;
    VellPrimaryButton* m_continue = nullptr;
};

} // namespace vell
