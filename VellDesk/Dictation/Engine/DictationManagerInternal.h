/*
 * Inline helpers that the dictation's .cpp files take in by opening this namespace, with most of
 * the headers those steps need. They build errors that carry a domain and a code, sort a caught
 * exception by its type, put close reasons into words, request a session configuration and end a
 * stream when a scope is left. None of them keeps state between calls, so they need no order.
 */
#pragma once

// What the files of the dictation manager and its session share: their error
// domains and the small helpers of their steps. Included only by
// DictationManager*.cpp, DictationRun*.cpp and the parts they hand their
// steps to.

#include "Audio/RealtimePCMEncoder.h"
#include "Core/AppSettings.h"
#include "Dictation/Engine/CancellableStream.h"
#include "Dictation/Engine/DictationContextCapture.h"
#include "Dictation/Engine/DictationManager.h"
#include "Dictation/Engine/DictationManagerLog.h"
#include "Dictation/Engine/DictationRun.h"
#include "Dictation/Engine/DictationStartupAudioBuffer.h"
#include "Dictation/Engine/DictationTexts.h"
#include "Dictation/Engine/GlobalHotkeyManager.h"
#include "Dictation/Engine/TextInsertionError.h"
#include "Dictation/Stores/DictationDictionaryStore.h"
#include "Dictation/Stores/DictationHistoryStore.h"
#include "Dictation/Stores/DictationLanguageStore.h"
#include "Dictation/Stores/DictationPendingRecord.h"
#include "Dictation/Stores/DictationRecoveryFile.h"
#include "Dictation/Stores/TranslationLanguageStore.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Async/Sleep.h"
#include "Foundation/Reporting/CrashReporting.h"
#include "Foundation/Text/LanguageManager.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "Realtime/ProviderError.h"
#include "Realtime/ProviderSession.h"
#include "Realtime/RealtimeTranscriptCandidateSelector.h"

#include <cmath>

namespace vell::dictationmanager {

inline constexpr auto kProvider = "deepgram";
inline constexpr auto kModel = "nova-3";

// Fixes the category, so the message alone tells one step from another; details go into `data`, as
// the state name does when release() defers a stop.
inline void breadcrumb(const QString& message, CrashLevel level, const QVariantMap& data = {})
{
    CrashReporting::addBreadcrumb(QStringLiteral("dictation.session"), message, level, data);
}

// An error of one of the dictation's own domains.
class DictationDomainError final : public Error {
public:
    // typeName() answers the domain instead of a class name. The same code can therefore stand in
    // both domains below without the two errors being mistaken for each other.
    DictationDomainError(QString domain, int code, QString description)
        : m_domain(std::move(domain))
        , m_code(code)
        , m_description(std::move(description))
    {
    }
    QString localizedDescription() const override { return m_description; }
    QString typeName() const override { return m_domain; }
    int code() const override { return m_code; }

private:
    QString m_domain;
    int m_code;
    QString m_description;
};

inline DictationDomainError cleanupError(int code, QString description)
{
    return { QStringLiteral("is.dumari.velldesk.dictation.cleanup"), code, std::move(description) };
}

inline DictationDomainError askAnythingError(int code, QString description)
{
    return { QStringLiteral("is.dumari.velldesk.dictation.ask"), code, std::move(description) };
}

inline QString closeReasonName(const ProviderCloseReason& reason)
{
    // Only a server error carries its number: code 1011 gives "serverError(code: 1011)". A kind
    // without a case falls through to the empty string.
    switch (reason.kind) {
    case ProviderCloseReason::Kind::serverError:
        return QStringLiteral("serverError(code: %1)").arg(reason.code);
    case ProviderCloseReason::Kind::clientRequested:
        return QStringLiteral("clientRequested");
    case ProviderCloseReason::Kind::serverEndOfStream:
        return QStringLiteral("serverEndOfStream");
    case ProviderCloseReason::Kind::networkLost:
        return QStringLiteral("networkLost");
    case ProviderCloseReason::Kind::sessionTimeLimitExceeded:
        return QStringLiteral("sessionTimeLimitExceeded");
    }
    return {};
}

// The same English sentence in both interface languages.
inline QString providerLostSentence()
{
    return QStringLiteral("Connection to the transcription service was lost. Try again.");
}

// A list of what is tolerated: a kind not named here, including one added later, answers false.
// Whether the dictation is hands-free is not looked at, so the caller has to check that itself.
inline bool survivableHandsFree(ProviderError::Kind kind)
{
    using K = ProviderError::Kind;
    return kind == K::rateLimited || kind == K::transcriberInternal || kind == K::malformedFrame
        || kind == K::insufficientAudioActivity || kind == K::chunkSizeExceeded || kind == K::commitThrottled;
}

// An exception_ptr shows its type only when rethrown, so the error is thrown and caught again
// here. `error` must hold an exception, as rethrowing a null pointer is undefined. The caller's
// pointer stays usable afterwards.
inline bool isDeadline(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DeadlineExceededError&) {
        return true;
    } catch (...) {
        return false;
    }
}

inline bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The parameters are taken by value so that they live in the coroutine's frame. The backend thus
// stays alive until the answer comes, even if its owner lets go of it meanwhile.
inline QCoro::Task<RealtimeTranscriptionSessionConfig> mintConfig(
    std::shared_ptr<DictationBackend> backend, QString language, CancellationToken token)
{
    co_return co_await backend->createTranscriptionSession(std::move(language), std::move(token));
}

inline QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// Ends the pump's "ended" stream however the pump returns.
struct EndSignal {
    AsyncStreamContinuation<bool> continuation;
    // Runs on a return, on an exception and when a suspended coroutine is destroyed. A copy would
    // finish the stream at its own end, so keep a single one per pump.
    ~EndSignal() { continuation.finish(); }
};

} // namespace vell::dictationmanager
