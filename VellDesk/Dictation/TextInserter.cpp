/*
 * Puts text on the clipboard, brings the target window forward, waits for modifier keys to be
 * released and posts a paste keystroke. Where the focused field can be read, its state from before
 * the paste is the baseline, and insertText polls until the field differs or the time runs out.
 * readFieldAhead can fetch that baseline earlier, so that insertText need not wait for it. Once
 * the clipboard is written, a later failure throws but leaves the text there.
 */
#include "Dictation/TextInserter.h"

#include "Dictation/DictationContextCapture.h"
#include "Dictation/DictationInputLog.h"
#include "Dictation/TextInsertionError.h"
#include "Foundation/Async/Sleep.h"
#include "Platform/AccessibilityReader.h"
#include "Platform/DesktopSession.h"

namespace vell {

namespace {

// Enough of the field around the caret to see a paste arrive.
constexpr TextWindow kLandingWindow { 256, 256, 256 };

// One difference is enough to count as a change: text pasted into an empty field already raises
// the character count from 0.
bool sameField(const FocusedText& a, const FocusedText& b)
{
    return a.characterCount == b.characterCount && a.selectionStart == b.selectionStart
        && a.selectionLength == b.selectionLength && a.before == b.before && a.selected == b.selected
        && a.after == b.after;
}

} // namespace

TextInserter::TextInserter(DesktopSession& session, Clock& clock, AccessibilityReader* accessibility)
    : m_session(session)
    , m_clock(clock)
    , m_accessibility(accessibility)
{
}

QCoro::Task<std::optional<FocusedText>> TextInserter::readableField(std::optional<TargetApplication> target)
{
    if (!m_accessibility || !target || !target->processId())
        co_return std::nullopt;
    auto field = co_await m_accessibility->focusedText(target->processId(), kLandingWindow);
    // An empty result means the field cannot serve as a baseline, and insertText then skips the
    // landing check instead of failing.
    if (!field || !field->hasText || !field->isEditable || field->isPassword)
        co_return std::nullopt;
    co_return field;
}

void TextInserter::readFieldAhead(std::optional<TargetApplication> target)
{
    // Drops an earlier read. If that one is still running, it holds its own reference and fills an
    // object that insertText no longer looks at.
    m_ahead.reset();
    if (!m_accessibility || !target || !target->processId())
        return;
    m_ahead = std::make_shared<FieldAhead>();
    // Must come before the next line, which moves the target away.
    m_ahead->windowId = target->window.windowId;
    // Not awaited: the task starts at once and carries on by itself, with its arguments kept in
    // the coroutine. The result arrives through the shared object.
    readAhead(m_ahead, std::move(target));
}

QCoro::Task<void> TextInserter::readAhead(std::shared_ptr<FieldAhead> ahead, std::optional<TargetApplication> target)
{
    // The inserter lives as long as the process; the read owns what it fills.
    auto field = co_await readableField(std::move(target));
    ahead->field = std::move(field);
    ahead->done = true;
}

// Expects a baseline from readableField, which exists only with an accessibility reader and a
// target that has a process id; both are therefore used here without a check.
QCoro::Task<bool> TextInserter::changedFrom(FocusedText before, std::optional<TargetApplication> target)
{
    const CancellationToken uncancelled;
    const Clock::Duration deadline = m_clock.now() + kLandingWait;
    for (;;) {
        // Sleeps before the first read to give the paste time to arrive. The deadline is tested
        // after a read, so at least one comparison is made, and the last may fall slightly past
        // the deadline.
        co_await sleepFor(kLandingPoll, uncancelled, m_clock);
        const auto now = co_await m_accessibility->focusedText(target->processId(), kLandingWindow);
        // Unreadable now (the focus moved, the bus is slow): nothing is known
        // against the paste.
        if (!now || !now->hasText || !sameField(before, *now))
            co_return true;
        if (m_clock.now() >= deadline)
            co_return false;
    }
}

QCoro::Task<void> TextInserter::insertText(QString text, std::optional<TargetApplication> target)
{
    // Refused before the clipboard is touched, so what the user had there survives.
    if (text.isEmpty())
        throw TextInsertionError(TextInsertionErrorKind::emptyText);
    // The waits are never cut short: they only make room for the desktop.
    const CancellationToken uncancelled;

    if (!co_await m_session.setClipboardText(text)) {
        qCCritical(dictationlog::textInserter(), "Clipboard write failed for %ld-char payload",
            static_cast<long>(characterCount(text)));
        throw TextInsertionError(TextInsertionErrorKind::clipboardWriteFailed);
    }

    if (target) {
        // A window that is already active needs neither the activation nor the settling wait.
        const bool wasActive = co_await m_session.isWindowActive(target->window.windowId);
        bool activated = wasActive;
        if (!wasActive)
            activated = co_await m_session.activateWindow(target->window.windowId);
        // A failed activation is logged and the paste goes ahead, into whatever window has the
        // focus.
        if (!activated)
            qCCritical(
                dictationlog::textInserter(), "Target app activation reported unsuccessful; pasting into frontmost");
        if (!wasActive)
            co_await sleepFor(kSettleWait, uncancelled, m_clock);
    }

    int polls = 0;
    // A modifier still held, such as Shift, would combine with the paste keystroke and turn it
    // into another shortcut. The limit is 50 waits of 10 ms, so 500 ms in all; after the fiftieth
    // wait it gives up without asking again.
    while (co_await m_session.isModifierHeld()) {
        co_await sleepFor(kModifierPoll, uncancelled, m_clock);
        if (++polls >= kMaxModifierPolls) {
            qCCritical(dictationlog::textInserter(), "Modifier keys still held after 500ms — skipping paste");
            throw TextInsertionError(TextInsertionErrorKind::modifierStuck);
        }
    }

    // Read ahead for this window when that read has answered; else now.
    const auto ahead = std::exchange(m_ahead, nullptr);
    // The read-ahead is taken out of the member, so it serves one paste; for a second it would be
    // out of date. One that has finished without a readable field is accepted too: the field stays
    // empty and is not read again.
    std::optional<FocusedText> field;
    if (ahead && ahead->done && target && ahead->windowId == target->window.windowId)
        field = ahead->field;
    else
        field = co_await readableField(target);
    co_await postPasteKeystroke();
    // Without a baseline the paste counts as landed. The order also keeps an empty optional from
    // being dereferenced.
    const bool landed = !field || co_await changedFrom(*field, target);
    if (!landed) {
        qCWarning(dictationlog::textInserter(), "The paste did not reach the focused field (%ld-char payload)",
            static_cast<long>(characterCount(text)));
        throw TextInsertionError(TextInsertionErrorKind::pasteSimulationFailed);
    }
    qCInfo(dictationlog::textInserter(), "Dictated text inserted and left on clipboard");
}

QCoro::Task<void> TextInserter::postPasteKeystroke()
{
    if (!m_session.isInputTrusted()) {
        qCCritical(dictationlog::textInserter(),
            "Event posting permission missing — surfacing banner instead of system prompt");
        throw TextInsertionError(TextInsertionErrorKind::eventPostingPermissionDenied);
    }
    // Permission can also turn out to be missing at this point, so notTrusted gives the same error
    // as the check above. The failed result shares its error kind with a paste that did not land.
    switch (co_await m_session.postPasteKeystroke()) {
    case DesktopSession::PasteResult::posted:
        co_return;
    case DesktopSession::PasteResult::notTrusted:
        qCCritical(dictationlog::textInserter(),
            "Event posting permission missing — surfacing banner instead of system prompt");
        throw TextInsertionError(TextInsertionErrorKind::eventPostingPermissionDenied);
    case DesktopSession::PasteResult::failed:
        throw TextInsertionError(TextInsertionErrorKind::pasteSimulationFailed);
    case DesktopSession::PasteResult::declined:
        qCWarning(
            dictationlog::textInserter(), "The desktop's remote input was declined — the text stays on the clipboard");
        throw TextInsertionError(TextInsertionErrorKind::remoteInputDeclined);
    case DesktopSession::PasteResult::noPasteKey:
        qCWarning(dictationlog::textInserter(), "No key of the keyboard layout carries a Latin V — paste not possible");
        throw TextInsertionError(TextInsertionErrorKind::noPasteKey);
    }
}

} // namespace vell
