#pragma once

#include "Dictation/Engine/DictationManagerEnvironment.h"

#include <QString>
#include <memory>
#include <optional>

namespace vell {

class RealtimeTranscriptionSessionConfigVault;

// What a dictation takes from the manager that outlives it: the signed-in
// service, the prepared session configurations, the start gate, the dictation
// language and the error the window shows, which one dictation leaves for the
// next.
class DictationRunHost {
public:
    virtual std::shared_ptr<DictationBackend> backend() const = 0;
    // Absent while signed out.
    virtual RealtimeTranscriptionSessionConfigVault* sessionConfigVault() const = 0;
    virtual bool checkExternalGate() = 0;
    virtual void fetchSettingsIfStale(const QString& reason) = 0;
    virtual QString currentDictationLanguage() const = 0;
    virtual void scheduleSessionConfigPrefetch(const QString& reason) = 0;
    virtual void stopPrefetchRefresh() = 0;
    virtual const std::optional<QString>& error() const = 0;
    // Published: the views are told.
    virtual void setError(std::optional<QString> text) = 0;
    // Cleared with nobody told: a start that follows announces its state.
    virtual void forgetError() = 0;

protected:
    ~DictationRunHost() = default;
};

} // namespace vell
