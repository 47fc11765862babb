#pragma once

#include <QCoroTask>
#include <QString>

namespace vell {

// Speaks text, one utterance at a time as seen by its callers.
class TTSProvider {
public:
    virtual ~TTSProvider() = default;

    // Returns once the text has been spoken, stopped, or superseded by the
    // next speak(). Never throws. Called on the main thread.
    virtual QCoro::Task<void> speak(QString text) = 0;

    // Stops speaking at once.
    virtual void stop() = 0;
};

} // namespace vell
