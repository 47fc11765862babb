#include "Dictation/Engine/TextInserter.h"

#include "Dictation/Engine/DictationContextCapture.h"
#include "Dictation/Engine/DictationInputLog.h"
#include "Dictation/Engine/TextInsertionError.h"
#include "Foundation/Async/Sleep.h"
#include "Platform/AccessibilityReader.h"
#include "Platform/DesktopSession.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>

namespace vell {

namespace {

// Enough of the field around the caret to see a paste arrive.
constexpr TextWindow kLandingWindow { 256, 256, 256 };
// How much of the text before the caret, the pasted text last, must show
// the paste: the end of a long paste is enough.
constexpr qsizetype kLandingTail = 64;

bool sameField(const FocusedText& a, const FocusedText& b)
{
    return a.characterCount == b.characterCount && a.selectionStart == b.selectionStart
        && a.selectionLength == b.selectionLength && a.before == b.before && a.selected == b.selected
        && a.after == b.after;
}

// Every run of white space and line ends as one space, none at the ends: an
// application may reshape a paste's spaces and lines.
QString normalised(const QString& text)
{
    return text.simplified();
}

// Whether `now` holds `text` where the caret of `before` was: the text that
// was before it, then the paste, up to the caret (or up to the end of a
// selection the field made of what follows).
bool holdsPaste(const FocusedText& before, const FocusedText& now, const QString& text)
{
    const QString expected = normalised(before.before + text).right(kLandingTail);
    const qsizetype pasted = std::min(normalised(text).size(), kLandingTail);
    for (const QString& shown : { normalised(now.before), normalised(now.before + now.selected) }) {
        if (shown.endsWith(expected))
            return true;
        // A window of mostly blank text reads shorter than the paste's end.
        if (shown.size() < expected.size() && shown.size() >= pasted && expected.endsWith(shown))
            return true;
    }
    return false;
}

// A widget of ours that takes a paste: a field, a text box or an editable
// spin or combo box that is not read-only.
bool takesPaste(QWidget* widget)
{
    if (!widget || !widget->isEnabled())
        return false;
    if (const auto* line = qobject_cast<QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

} // namespace

TextInserter::OwnWindows TextInserter::OwnWindows::ofThisProcess()
{
    return { QCoreApplication::applicationPid(), [] {
                return qobject_cast<QApplication*>(QCoreApplication::instance())
                    && takesPaste(QApplication::focusWidget());
            } };
}

TextInserter::TextInserter(DesktopSession& session, Clock& clock, AccessibilityReader* accessibility, OwnWindows own)
    : m_session(session)
    , m_clock(clock)
    , m_accessibility(accessibility)
    , m_own(std::move(own))
{
}

QCoro::Task<std::optional<FocusedText>> TextInserter::readableField(std::optional<std::int64_t> processId)
{
    if (!m_accessibility)
        co_return std::nullopt;
    auto field = co_await m_accessibility->focusedText(processId, kLandingWindow);
    if (!field || !field->hasText || field->isPassword || field->processId <= 0 || field->processId == m_own.processId)
        co_return std::nullopt;
    co_return field;
}

void TextInserter::readFieldAhead(std::optional<TargetApplication> target)
{
    m_ahead.reset();
    const std::optional<std::int64_t> processId = target ? target->processId() : std::nullopt;
    if (!m_accessibility || processId == m_own.processId)
        return;
    m_ahead = std::make_shared<FieldAhead>();
    m_ahead->windowId = target ? target->window.windowId : 0;
    readAhead(m_ahead, processId);
}

QCoro::Task<void> TextInserter::readAhead(std::shared_ptr<FieldAhead> ahead, std::optional<std::int64_t> processId)
{
    // The inserter lives as long as the process; the read owns what it
    // fills. Without a process (a window the desktop does not name), the
    // field is the focused one of the application the bus finds active.
    auto field = co_await readableField(processId);
    ahead->field = std::move(field);
    ahead->done = true;
}

QCoro::Task<bool> TextInserter::showsPaste(FocusedText before, QString text, std::int64_t processId)
{
    const CancellationToken uncancelled;
    const Clock::Duration deadline = m_clock.now() + kLandingWait;
    bool changed = false;
    for (;;) {
        co_await sleepFor(kLandingPoll, uncancelled, m_clock);
        const auto now = co_await m_accessibility->focusedText(processId, kLandingWindow);
        // Unreadable now (the focus moved, the bus is slow): nothing is known
        // against the paste.
        if (!now || !now->hasText)
            co_return true;
        if (holdsPaste(before, *now, text))
            co_return true;
        changed = changed || !sameField(before, *now);
        if (m_clock.now() >= deadline)
            break;
    }
    // A terminal shows what its programs print: one that did not change may
    // have handed the paste to a program that does not echo it; one that
    // shows something else took another key (a literal ^V).
    co_return before.isTerminal && !changed;
}

QCoro::Task<void> TextInserter::insertText(QString text, std::optional<TargetApplication> target)
{
    if (text.isEmpty())
        throw TextInsertionError(TextInsertionErrorKind::emptyText);
    // The waits are never cut short: they only make room for the desktop.
    const CancellationToken uncancelled;

    if (!co_await m_session.setClipboardText(text)) {
        qCCritical(dictationlog::textInserter(), "Clipboard write failed for %ld-char payload",
            static_cast<long>(characterCount(text)));
        throw TextInsertionError(TextInsertionErrorKind::clipboardWriteFailed);
    }

    bool wasActive = false;
    if (target) {
        wasActive = co_await m_session.isWindowActive(target->window.windowId);
        bool activated = wasActive;
        if (!wasActive)
            activated = co_await m_session.activateWindow(target->window.windowId);
        if (!activated)
            qCCritical(
                dictationlog::textInserter(), "Target app activation reported unsuccessful; pasting into frontmost");
        if (!wasActive)
            co_await sleepFor(kSettleWait, uncancelled, m_clock);
    }

    int polls = 0;
    while (co_await m_session.isModifierHeld()) {
        co_await sleepFor(kModifierPoll, uncancelled, m_clock);
        if (++polls >= kMaxModifierPolls) {
            qCCritical(dictationlog::textInserter(), "Modifier keys still held after 500ms — skipping paste");
            throw TextInsertionError(TextInsertionErrorKind::modifierStuck);
        }
    }

    // Where the paste goes: the target, when it was in front already; else
    // whatever is in front now, as the target may be gone.
    std::optional<std::uint64_t> window;
    std::optional<std::int64_t> processId;
    if (target) {
        window = target->window.windowId;
        processId = target->processId();
    }
    if (!target || !wasActive) {
        const auto front = co_await m_session.activeWindow();
        if (front && front->windowId != window.value_or(0)) {
            if (target)
                qCWarning(
                    dictationlog::textInserter(), "The dictation's window is not in front; pasting into the frontmost");
            window = front->windowId;
            processId = front->processId;
        }
    }
    const bool intoOwnWindow = processId && *processId == m_own.processId;
    if (intoOwnWindow && !(m_own.fieldFocused && m_own.fieldFocused())) {
        qCWarning(dictationlog::textInserter(),
            "The paste would go to a window of this application with no text field in focus — not pasted");
        throw TextInsertionError(TextInsertionErrorKind::pasteSimulationFailed);
    }

    // Read ahead for this window (or, where the desktop names none, for
    // whatever the bus found active) when that read has answered; else now,
    // for a process that is known: a search of the bus would hold the paste.
    // A field of ours takes the paste as the toolkit's own, unread.
    const auto ahead = std::exchange(m_ahead, nullptr);
    std::optional<FocusedText> field;
    if (intoOwnWindow)
        field = std::nullopt;
    else if (ahead && ahead->done && ahead->windowId == window.value_or(0))
        field = ahead->field;
    else if (processId)
        field = co_await readableField(processId);
    co_await postPasteKeystroke();
    // A blank paste cannot be told from white space the field had.
    const bool blank = normalised(text).isEmpty();
    bool landed = true;
    if (field && !blank)
        landed = co_await showsPaste(*field, text, field->processId);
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
