#pragma once

#include "Dictation/Engine/DictationManagerEnvironment.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Foundation/DictationInstrumentation.h"

#include <QString>
#include <memory>
#include <optional>

namespace vell {

// The paste of a dictation's final text into the field it was dictated for.
// A failed paste keeps a recovery copy of the text and is worded with where
// the words are; both ends are measured in the dictation's session, and a
// failure is reported once (through the session when there is one).
class DictationInsertion final {
public:
    struct Outcome {
        // The owner went while the paste ran: nothing was recorded.
        bool abandoned = false;
        bool pasted = false;
        // The failed paste's sentence.
        QString failure;
    };

    explicit DictationInsertion(DictationPlatform& platform);

    QCoro::Task<Outcome> insert(QString text, std::optional<TargetApplication> target,
        std::shared_ptr<DictationInstrumentation::Session> instrumentation);

private:
    // The sentence of a failed paste, with the recovery copy's file if one was kept.
    static QString failureSentence(const std::exception_ptr& error, const std::optional<QString>& file);

    DictationPlatform& m_platform;
    LifetimeGuard m_lifetime;
};

} // namespace vell
