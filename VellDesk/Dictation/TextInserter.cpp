#include "Dictation/TextInserter.h"

#include "Dictation/DictationContextCapture.h"
#include "Dictation/DictationInputLog.h"
#include "Dictation/TextInsertionError.h"
#include "Foundation/Async/Sleep.h"
#include "Platform/DesktopSession.h"

namespace vell {

TextInserter::TextInserter(DesktopSession& session, Clock& clock)
    : m_session(session)
    , m_clock(clock)
{
}

QCoro::Task<void> TextInserter::insertText(QString text, std::optional<TargetApplication> target)
{
    if (text.isEmpty())
        throw TextInsertionError(TextInsertionErrorKind::emptyText);
    // The waits are never cut short: they only make room for the desktop.
    const CancellationToken uncancelled;

    if (!co_await m_session.setClipboardText(text)) {
        qCWarning(dictationlog::textInserter(), "Clipboard write failed for %ld-char payload",
            static_cast<long>(characterCount(text)));
        throw TextInsertionError(TextInsertionErrorKind::clipboardWriteFailed);
    }

    if (target) {
        const bool wasActive = co_await m_session.isWindowActive(target->window.windowId);
        bool activated = wasActive;
        if (!wasActive)
            activated = co_await m_session.activateWindow(target->window.windowId);
        if (!activated)
            qCWarning(
                dictationlog::textInserter(), "Target app activation reported unsuccessful; pasting into frontmost");
        if (!wasActive)
            co_await sleepFor(kSettleWait, uncancelled, m_clock);
    }

    int polls = 0;
    while (co_await m_session.isModifierHeld()) {
        co_await sleepFor(kModifierPoll, uncancelled, m_clock);
        if (++polls >= kMaxModifierPolls) {
            qCWarning(dictationlog::textInserter(), "Modifier keys still held after 500ms — skipping paste");
            throw TextInsertionError(TextInsertionErrorKind::modifierStuck);
        }
    }

    co_await postPasteKeystroke();
    qCInfo(dictationlog::textInserter(), "Dictated text inserted and left on clipboard");
}

QCoro::Task<void> TextInserter::postPasteKeystroke()
{
    if (!m_session.isInputTrusted()) {
        qCWarning(dictationlog::textInserter(),
            "Event posting permission missing — surfacing banner instead of system prompt");
        throw TextInsertionError(TextInsertionErrorKind::eventPostingPermissionDenied);
    }
    switch (co_await m_session.postPasteKeystroke()) {
    case DesktopSession::PasteResult::posted:
        co_return;
    case DesktopSession::PasteResult::notTrusted:
        qCWarning(dictationlog::textInserter(),
            "Event posting permission missing — surfacing banner instead of system prompt");
        throw TextInsertionError(TextInsertionErrorKind::eventPostingPermissionDenied);
    case DesktopSession::PasteResult::failed:
        throw TextInsertionError(TextInsertionErrorKind::pasteSimulationFailed);
    case DesktopSession::PasteResult::noPasteKey:
        qCWarning(dictationlog::textInserter(), "No key of the keyboard layout carries a Latin V — paste not possible");
        throw TextInsertionError(TextInsertionErrorKind::noPasteKey);
    }
}

} // namespace vell
