/*
 * Checks how dictated text gets into another program's field, and what is kept when it does not.
 * TextInserter writes the clipboard, brings the target forward, waits for held modifiers to come
 * up, sends the paste key and, given an accessibility reader, watches the field for the text. Most
 * tests run it against FakeSession and FakeFieldReader, which share one VirtualClock, with
 * runInsert moving the time. The last two use a real X display, the last with the accessibility
 * bus as well. Between them stand the tests of the failure messages and of the recovery files that
 * keep the words.
 */
#include "Dictation/Engine/DictationTexts.h"
#include "Dictation/Engine/TextInserter.h"
#include "Dictation/Engine/TextInsertionError.h"
#include "Dictation/Stores/DictationRecoveryFile.h"
#include "Foundation/Async/SystemClock.h"
#include "Foundation/Async/VirtualClock.h"
#include "Platform/AccessibilityReader.h"
#include "Platform/AtspiAccessibilityReader.h"
#include "Platform/AtspiWorker.h"
#include "Platform/X11DesktopSession.h"
#include "support/AwaitTask.h"
#include "support/FakeService.h"
#include "support/InterfaceLanguage.h"
#include "support/LogCapture.h"
#include "support/TextFieldClient.h"
#include "support/XvfbDisplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <map>
#include <string_view>

using namespace vell;
using vell::test::InterfaceLanguage;
using namespace std::chrono_literals;

namespace {

// A desktop session that records the calls and answers as told; modifier
// keys are held until a given time on the clock.
class FakeSession final : public DesktopSession {
public:
    explicit FakeSession(Clock& clock)
        : m_clock(clock)
    {
    }

    bool trusted = true;
    bool clipboardAccepts = true;
    // The fixed answer to isWindowActive; activating a window does not change it.
    bool targetActive = false;
    bool activationWorks = true;
    Clock::Duration modifiersUntil = 0ms; // absolute on the clock; 0: never held
    PasteResult paste = PasteResult::posted;

    // Modifier polls and questions about trust are left out, so the expected lists do not depend
    // on how often the inserter polls.
    std::vector<std::string> calls;
    QString clipboard;
    int modifierPolls = 0;
    // Set whenever the keystroke is asked for, even when `paste` says that it failed.
    std::optional<Clock::Duration> pastedAt;

    // What is in front when asked (after the activation's settle wait).
    std::optional<DesktopWindow> front;

    bool isInputTrusted() const override { return trusted; }
    QCoro::Task<std::optional<DesktopWindow>> activeWindow() override
    {
        calls.push_back("front");
        co_return front;
    }
    QCoro::Task<bool> isWindowActive(std::uint64_t) override
    {
        calls.push_back("isActive");
        co_return targetActive;
    }
    QCoro::Task<bool> activateWindow(std::uint64_t) override
    {
        calls.push_back("activate");
        co_return activationWorks;
    }
    QCoro::Task<bool> setClipboardText(QString text) override
    {
        calls.push_back("clipboard");
        // A refused write leaves the old text in place, while the call itself is still recorded.
        if (clipboardAccepts)
            clipboard = text;
        co_return clipboardAccepts;
    }
    QCoro::Task<bool> isModifierHeld() override
    {
        ++modifierPolls;
        // At the moment `modifiersUntil` itself the key already counts as released.
        co_return m_clock.now() < modifiersUntil;
    }
    QCoro::Task<PasteResult> postPasteKeystroke() override
    {
        calls.push_back("paste");
        pastedAt = m_clock.now();
        co_return paste;
    }

private:
    Clock& m_clock;
};

// Runs the insertion on virtual time, advancing the clock while it waits.
std::optional<TextInsertionErrorKind> runInsert(
    VirtualClock& clock, TextInserter& inserter, QString text, std::optional<TargetApplication> target)
{
    std::optional<TextInsertionErrorKind> failure;
    bool done = false;
    // The coroutine takes all it needs as parameters and captures nothing. Captures would live in
    // the lambda object, a temporary that is gone after this statement, while parameters are kept
    // in the coroutine's own frame across its waits.
    auto task = [](TextInserter& ins, QString t, std::optional<TargetApplication> tgt,
                    std::optional<TextInsertionErrorKind>* out, bool* finished) -> QCoro::Task<void> {
        // Turns the error into a value the caller can compare. An exception of another type would
        // skip the `finished` line and show up as the failed EXPECT_TRUE(done) below.
        try {
            co_await ins.insertText(std::move(t), std::move(tgt));
        } catch (const TextInsertionError& error) {
            *out = error.kind();
        }
        *finished = true;
    }(inserter, std::move(text), std::move(target), &failure, &done);
    // At most 5000 steps of 1 ms, which is 5 s of virtual time and well beyond the waits tested
    // here. An insertion that hangs ends as a failed test instead of an endless loop.
    for (int i = 0; i < 5000 && !done; ++i) {
        // Pending events run first, so the coroutine reaches its next wait before the time moves
        // on.
        VirtualClock::drainEvents();
        if (!done)
            clock.advance(1ms);
    }
    EXPECT_TRUE(done);
    return failure;
}

// This application's windows in the tests: process 99, whose field has the
// focus in the window with the id kOwnField.
constexpr std::int64_t kOwnProcess = 99;
constexpr std::uint64_t kOwnField = 100;

// The default id 101 is not kOwnField, so ownWindow() is a window of this application without a
// focused field, and ownWindow(kOwnField) is one with it.
DesktopWindow ownWindow(std::uint64_t id = 101)
{
    DesktopWindow window;
    window.windowId = id;
    window.processId = kOwnProcess;
    return window;
}

// Process 7 is also the process of the editable field in the landing test, so a reader asked about
// this target answers for the right program.
TargetApplication someTarget()
{
    TargetApplication target;
    target.window.windowId = 42;
    target.window.processId = 7;
    return target;
}

} // namespace

TEST(TextInserter, WaitsAndFailuresOnVirtualTime)
{
    using K = TextInsertionErrorKind;
    struct Case {
        const char* name;
        // Changes the fake session before the insertion starts; a case that leaves it empty runs
        // with the defaults of FakeSession.
        std::function<void(FakeSession&)> arrange;
        QString text;
        bool withTarget;
        std::optional<K> failure;
        // The full sequence of recorded calls, so a step too many fails as well as a missing one.
        std::vector<std::string> calls;
        // Time from the start to the keystroke; empty in the cases where no paste key is sent.
        std::optional<Clock::Duration> pastedAfter;
    };
    // The lists fix the order of the steps. The clipboard comes first, so a later failure still
    // leaves the text there. The modifiers are waited for before the window in front is asked
    // about, and trust is checked after that. The virtual clock starts at one hour, so a modifier
    // held until `hours(1) + 120ms` comes up 120 ms after the start.
    const Case cases[] = {
        { "already active: no settle wait", [](FakeSession& s) { s.targetActive = true; }, QStringLiteral("hi"), true,
            {}, { "clipboard", "isActive", "paste" }, 0ms },
        { "activated: 200 ms to settle", [](FakeSession&) {}, QStringLiteral("hi"), true, {},
            { "clipboard", "isActive", "activate", "front", "paste" }, 200ms },
        { "activation fails: still waits, pastes into the front", [](FakeSession& s) { s.activationWorks = false; },
            QStringLiteral("hi"), true, {}, { "clipboard", "isActive", "activate", "front", "paste" }, 200ms },
        { "no target: no activation, no wait", [](FakeSession&) {}, QStringLiteral("hi"), false, {},
            { "clipboard", "front", "paste" }, 0ms },
        { "modifier released after 120 ms", [](FakeSession& s) { s.modifiersUntil = std::chrono::hours(1) + 120ms; },
            QStringLiteral("hi"), false, {}, { "clipboard", "front", "paste" }, 120ms },
        { "modifier held through every poll", [](FakeSession& s) { s.modifiersUntil = std::chrono::hours(2); },
            QStringLiteral("hi"), false, K::modifierStuck, { "clipboard" }, {} },
        { "empty text: clipboard untouched", [](FakeSession&) {}, QString(), true, K::emptyText, {}, {} },
        { "blank text is pasted", [](FakeSession&) {}, QStringLiteral("  "), false, {},
            { "clipboard", "front", "paste" }, 0ms },
        { "clipboard refused", [](FakeSession& s) { s.clipboardAccepts = false; }, QStringLiteral("hi"), true,
            K::clipboardWriteFailed, { "clipboard" }, {} },
        { "not trusted", [](FakeSession& s) { s.trusted = false; }, QStringLiteral("hi"), false,
            K::eventPostingPermissionDenied, { "clipboard", "front" }, {} },
        { "no key to press", [](FakeSession& s) { s.paste = DesktopSession::PasteResult::failed; },
            QStringLiteral("hi"), false, K::pasteSimulationFailed, { "clipboard", "front", "paste" }, 0ms },
        { "no key of the layout carries V", [](FakeSession& s) { s.paste = DesktopSession::PasteResult::noPasteKey; },
            QStringLiteral("hi"), false, K::noPasteKey, { "clipboard", "front", "paste" }, 0ms },
        // A window of this application in front: only a field of its own takes the paste.
        { "our own window, no field in focus", [](FakeSession& s) { s.front = ownWindow(); }, QStringLiteral("hi"),
            false, K::pasteSimulationFailed, { "clipboard", "front" }, {} },
        { "the target gone, our own window in front", [](FakeSession& s) { s.front = ownWindow(); },
            QStringLiteral("hi"), true, K::pasteSimulationFailed, { "clipboard", "isActive", "activate", "front" },
            {} },
        { "our own window with a field in focus", [](FakeSession& s) { s.front = ownWindow(kOwnField); },
            QStringLiteral("hi"), false, {}, { "clipboard", "front", "paste" }, 0ms },
    };
    // The faults among them, told at error level.
    const std::map<std::string_view, std::u16string_view> errorLines {
        { "activation fails: still waits, pastes into the front",
            u"Target app activation reported unsuccessful; pasting into frontmost" },
        { "modifier held through every poll", u"Modifier keys still held after 500ms — skipping paste" },
        { "clipboard refused", u"Clipboard write failed for 2-char payload" },
        { "not trusted", u"Event posting permission missing — surfacing banner instead of system prompt" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for every case, so a line logged by an earlier one cannot satisfy this
        // one.
        const test::LogCapture logs;
        VirtualClock clock;
        FakeSession session(clock);
        c.arrange(session);
        // Without a reader the insertion ends at the keystroke and nothing is watched. The last
        // argument names this application's process and answers whether one of its own fields has
        // the focus, here judged by the id of the window in front.
        TextInserter inserter(session, clock, nullptr,
            { kOwnProcess, [&session] { return session.front && session.front->windowId == kOwnField; } });
        const Clock::Duration start = clock.now();
        const auto failure = runInsert(
            clock, inserter, c.text, c.withTarget ? std::optional<TargetApplication>(someTarget()) : std::nullopt);
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(session.calls, c.calls);
        if (c.pastedAfter) {
            ASSERT_TRUE(session.pastedAt);
            // Within one poll of the expected moment.
            EXPECT_GE(*session.pastedAt - start, *c.pastedAfter);
            // The modifiers are polled 10 ms apart, so the paste may come up to that much after
            // the key was released.
            EXPECT_LE(*session.pastedAt - start, *c.pastedAfter + 10ms);
        }
        if (c.failure == K::modifierStuck) {
            // 50 polls at 10 ms make up the 500 ms named in the logged line.
            EXPECT_EQ(session.modifierPolls, 50);
            // The text stays on the clipboard, so the user can still paste it by hand.
            EXPECT_EQ(session.clipboard, c.text);
        }
        // Looked up by the name of the case. A case renamed in one table and not in the other
        // would lose its log check without a failure.
        if (const auto line = errorLines.find(c.name); line != errorLines.end()) {
            EXPECT_TRUE(logs.containsAt(QtCriticalMsg, line->second)) << logs.text().toStdString();
        }
    }
}

// The focused field of a process as the accessibility bus shows it: what it
// holds before the paste, and after it (from `landsAfter` on) `shows` more
// before its caret.
class FakeFieldReader final : public AccessibilityReader {
public:
    explicit FakeFieldReader(FakeSession& session)
        : m_session(session)
    {
    }
    std::optional<FocusedText> field;
    // Time from the keystroke until the field shows the text; empty means that it does not appear
    // at all.
    std::optional<Clock::Duration> landsAfter;
    QString shows = QStringLiteral("hi");
    int reads = 0;
    std::vector<std::int64_t> readProcesses;

    QCoro::Task<std::optional<FocusedText>> focusedText(std::optional<std::int64_t> processId, TextWindow) override
    {
        ++reads;
        // 0 stands for a read that named no process and asked for whatever field is active.
        readProcesses.push_back(processId.value_or(0));
        auto now = field;
        // Before the keystroke the field is answered as it was set up. With a landing after 400
        // ms, a read 350 ms after the paste still shows the old text and one at 400 ms shows the
        // new. The stored `field` is not changed, as the text is added to a copy.
        if (now && landsAfter && m_session.pastedAt && *m_session.pastedAt + *landsAfter <= clockNow()) {
            now->before += shows;
            now->characterCount += shows.size();
        }
        co_return now;
    }
    QCoro::Task<std::optional<QString>> applicationName(std::int64_t) override { co_return std::nullopt; }
    // Must be set before a read that has both a paste behind it and `landsAfter` set, since
    // calling an empty std::function throws. It has to read the same clock as the session, whose
    // `pastedAt` it is compared with.
    std::function<Clock::Duration()> clockNow;

private:
    FakeSession& m_session;
};

// A paste that a readable field does not show where its caret was is a
// failure: a field that did not change (editable or not), one that took
// something else (the one letter of a shortcut that went astray), a
// terminal that shows another key. One that shows it, with its spaces and
// lines reshaped, a terminal that shows nothing new, or a field that cannot
// be known, is not.
TEST(TextInserter, APasteTheFocusedFieldDoesNotShowIsAFailure)
{
    using K = TextInsertionErrorKind;
    FocusedText editable;
    editable.processId = 7;
    editable.hasText = editable.isEditable = true;
    editable.characterCount = 4;
    editable.selectionStart = 4;
    editable.before = QStringLiteral("note ");
    FocusedText notEditable = editable;
    notEditable.isEditable = false;
    FocusedText terminal = notEditable;
    terminal.isTerminal = true;
    // Copied from the editable field, so the password flag alone makes the difference between the
    // two outcomes.
    FocusedText password = editable;
    password.isPassword = true;
    // Holds a line break and a double space, so that the reshaped row differs from it in its white
    // space and in nothing else.
    const QString text = QStringLiteral("call anna\nat  noon");
    struct Case {
        const char* name;
        std::optional<FocusedText> field;
        std::optional<Clock::Duration> landsAfter;
        QString shows;
        std::optional<K> failure;
        // Counts every read, the one before the paste included, and so shows when the inserter
        // stopped watching.
        int reads;
    };
    // One read before the paste and 30 polls, 50 ms apart, in 1.5 s make 31. Text that lands after
    // 400 ms is seen by the eighth poll, which gives 9 reads; text that lands at once is seen by
    // the first, which gives 2. A password field or an unreadable one is read once and not
    // watched.
    const int watched = 31; // the read before, and every poll of the 1.5 s
    const Case cases[] = {
        { "lands at once", editable, 0ms, text, {}, 2 },
        { "lands after 400 ms", editable, 400ms, text, {}, 9 },
        { "lands with its spaces and lines reshaped", editable, 0ms, QStringLiteral("call anna at noon "), {}, 2 },
        { "never lands", editable, {}, {}, K::pasteSimulationFailed, watched },
        { "takes another key instead", editable, 0ms, QStringLiteral("ф"), K::pasteSimulationFailed, watched },
        { "not editable and unchanged", notEditable, {}, {}, K::pasteSimulationFailed, watched },
        { "not editable, yet shows it", notEditable, 0ms, text, {}, 2 },
        { "a terminal: what shows is the program's", terminal, {}, {}, {}, watched },
        { "a terminal that shows another key", terminal, 0ms, QStringLiteral("^V"), K::pasteSimulationFailed, watched },
        { "a password field", password, {}, {}, {}, 1 },
        { "unreadable", std::nullopt, {}, {}, {}, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        FakeSession session(clock);
        // With the target already active there is no settle wait, so the time measured below is
        // that of the watching.
        session.targetActive = true;
        FakeFieldReader reader(session);
        reader.field = c.field;
        reader.landsAfter = c.landsAfter;
        reader.shows = c.shows;
        reader.clockNow = [&clock] { return clock.now(); };
        TextInserter inserter(session, clock, &reader, { kOwnProcess, {} });
        const Clock::Duration start = clock.now();
        EXPECT_EQ(runInsert(clock, inserter, text, someTarget()), c.failure);
        EXPECT_EQ(reader.reads, c.reads);
        if (c.failure) {
            // A paste is given up only after the full wait, since slow programs may show the text
            // late.
            EXPECT_GE(clock.now() - start, TextInserter::kLandingWait);
        }
    }

    // The target gone: the field of the window in front now is watched.
    {
        VirtualClock clock;
        FakeSession session(clock);
        DesktopWindow other;
        other.windowId = 50;
        other.processId = 8;
        // Activation is reported as done, yet the window found in front is number 50 of process 8
        // and not the target.
        session.front = other;
        FakeFieldReader reader(session);
        reader.field = editable;
        reader.clockNow = [&clock] { return clock.now(); };
        TextInserter inserter(session, clock, &reader, { kOwnProcess, {} });
        inserter.readFieldAhead(someTarget());
        // Lets the early read finish before the insertion begins.
        VirtualClock::drainEvents();
        EXPECT_EQ(runInsert(clock, inserter, text, someTarget()), K::pasteSimulationFailed);
        ASSERT_GE(reader.readProcesses.size(), 2u);
        // The early read went to process 7, the target. Its answer belongs to a window that is not
        // in front, so the inserter reads again, now from process 8, and there the text does not
        // land.
        EXPECT_EQ(reader.readProcesses[0], 7);
        EXPECT_EQ(reader.readProcesses[1], 8);
    }

    // A window the desktop does not name (a native Wayland window): the field
    // the bus finds active, read ahead, is watched; it got another key. Not
    // read ahead in time, nothing is read: a search would hold the paste.
    for (const bool readAhead : { true, false }) {
        SCOPED_TRACE(readAhead ? "unnamed window, read ahead" : "unnamed window, not read ahead");
        VirtualClock clock;
        FakeSession session(clock);
        // The session has no window in front to name, since `front` is left empty and no target is
        // given below.
        FakeFieldReader reader(session);
        reader.field = editable;
        reader.landsAfter = 0ms;
        reader.shows = QStringLiteral("ф");
        reader.clockNow = [&clock] { return clock.now(); };
        TextInserter inserter(session, clock, &reader, { kOwnProcess, {} });
        if (readAhead) {
            inserter.readFieldAhead(std::nullopt);
            VirtualClock::drainEvents();
        }
        // Not having read the field counts as not knowing, and an unknown outcome is no failure.
        EXPECT_EQ(runInsert(clock, inserter, text, std::nullopt),
            readAhead ? std::optional(K::pasteSimulationFailed) : std::nullopt);
        // -1 means that nothing was read at all, 0 that the first read named no process.
        EXPECT_EQ(reader.readProcesses.empty() ? -1 : reader.readProcesses.front(), readAhead ? 0 : -1);
        if (readAhead) {
            EXPECT_EQ(reader.readProcesses.back(), 7) << "the field's own process is watched";
        }
    }

    // Read ahead (as the dictation ends): the paste reads the field only
    // after its keystroke; an answer read for another window is not used.
    for (const bool sameWindow : { true, false }) {
        SCOPED_TRACE(sameWindow ? "read ahead for this window" : "read ahead for another");
        VirtualClock clock;
        FakeSession session(clock);
        session.targetActive = true;
        FakeFieldReader reader(session);
        reader.field = editable;
        reader.landsAfter = 0ms;
        reader.clockNow = [&clock] { return clock.now(); };
        TextInserter inserter(session, clock, &reader, { kOwnProcess, {} });
        TargetApplication other = someTarget();
        // Just the window differs, the process stays 7, so an early answer has to be matched by
        // window and not by process alone.
        other.window.windowId = 43;
        inserter.readFieldAhead(sameWindow ? someTarget() : other);
        VirtualClock::drainEvents();
        EXPECT_EQ(reader.reads, 1);
        EXPECT_EQ(runInsert(clock, inserter, QStringLiteral("hi"), someTarget()), std::nullopt);
        // For the same window there is the early read and one after the paste, 2 in all. For
        // another window the early answer is dropped, and a read before the paste is added, which
        // makes 3.
        EXPECT_EQ(reader.reads, sameWindow ? 2 : 3);
    }
}

TEST(TextInsertionErrors, DescriptionsAndTheRecoverySentence)
{
    const TextInsertionError stuck(TextInsertionErrorKind::modifierStuck);
    EXPECT_EQ(stuck.localizedDescription(),
        QStringLiteral("Keyboard modifier keys were still pressed. Text is on the clipboard — press Ctrl+V to paste."));
    // After the recovery sentence: where the words are, the home folder as "~".
    const QString file = QDir::homePath() + QStringLiteral("/.local/share/VellDesk/DictationRecovery/dictation-1.txt");
    {
        // Both the description and the recovery sentence are fetched while this guard lives, so
        // the expected text is put together under the same language.
        const InterfaceLanguage russian(SupportedLanguage::russian);
        EXPECT_EQ(insertionFailureMessage(stuck.localizedDescription(), file),
            stuck.localizedDescription()
                + QStringLiteral(" Резервная копия сохранена на этом компьютере. Слова есть на странице «История» и в "
                                 "папке ~/.local/share/VellDesk/DictationRecovery."));
    }
    // A folder outside the home folder is written out in full, and the missing full stop after
    // "gone" is added before the next sentence. The message names the folder and leaves out the
    // file.
    EXPECT_EQ(insertionFailureMessage(QStringLiteral("Transcription error: upstream gone"),
                  QStringLiteral("/srv/data/VellDesk/DictationRecovery/d.txt")),
        QStringLiteral("Transcription error: upstream gone. A recovery copy was kept on this computer. The words are "
                       "on the History page and in /srv/data/VellDesk/DictationRecovery."));
    // A sentence that ends in a mark of its own keeps it; blank ones go.
    EXPECT_EQ(joinedSentences(
                  { QStringLiteral(" Done! "), QString(), QStringLiteral("Really?"), QStringLiteral("and then") }),
        QStringLiteral("Done! Really? and then."));
    EXPECT_EQ(TextInsertionError(TextInsertionErrorKind::emptyText).localizedDescription(),
        QStringLiteral("No text to insert."));
    EXPECT_TRUE(
        TextInsertionError(TextInsertionErrorKind::emptyText) == TextInsertionError(TextInsertionErrorKind::emptyText));
}

TEST(RecoveryFile, OneTrimmedFilePerFailureAndNoneForBlankText)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/VellDesk/DictationRecovery");
    EXPECT_EQ(writeRecoveryFile(QStringLiteral(" \n\t ")), std::nullopt);
    EXPECT_EQ(writeRecoveryFile(QString()), std::nullopt);
    // Blank text is turned away before the folder is made. The check needs a data folder in which
    // no earlier run has left one.
    EXPECT_FALSE(QDir(folder).exists());

    const auto first = writeRecoveryFile(QStringLiteral("  Привет, мир\n"));
    const auto second = writeRecoveryFile(QStringLiteral("second"));
    ASSERT_TRUE(first && second);
    // Two files written within the same second carry the same time stamp, so the hexadecimal part
    // of the name has to tell them apart.
    EXPECT_NE(*first, *second);
    // The time has dashes where colons would usually stand, and the last part is eight hexadecimal
    // digits in upper case.
    const QRegularExpression name(QStringLiteral(R"(^dictation-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ-[0-9A-F]{8}\.txt$)"));
    for (const QString& path : { *first, *second }) {
        EXPECT_TRUE(name.match(QFileInfo(path).fileName()).hasMatch()) << path.toStdString();
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder);
        // In Qt's permission flags these bits are the read, write and execute rights of the group
        // and of all others, so the owner alone may have access.
        EXPECT_EQ(QFile::permissions(path) & 0x0077, 0) << "readable by others";
    }
    QFile file(*first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The spaces and the line break around the words are gone, and the Cyrillic text is stored as
    // UTF-8.
    EXPECT_EQ(file.readAll(), QStringLiteral("Привет, мир").toUtf8());
}

TEST(RecoveryFile, AFolderThatCannotBeMadeIsAnError)
{
    const QString base
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/blocked");
    // An ordinary file stands where the folder would have to be made, so making it fails whatever
    // rights the test runs with.
    QFile blocker(base);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Blank text gives an empty answer, but words that cannot be saved throw, so a caller cannot
    // take the one for the other.
    EXPECT_THROW(writeRecoveryFile(QStringLiteral("text"), base), RecoveryFileError);
}

// The real desktop: the paste reaches the program's field, and a key held
// through every poll stops it with the text left on the clipboard.
TEST(TextInserterOnX, PastesIntoTheFieldAndStopsOnAStuckModifier)
{
    if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_X11"))
        GTEST_SKIP() << "no X test services";
    test::XvfbDisplay display;
    ASSERT_TRUE(display.isRunning());
    test::TextFieldClient client;
    ASSERT_TRUE(client.start(display.name(), {}));
    client.focus();
    ASSERT_TRUE(client.waitUntilActive());
    X11DesktopSession session(display.name());
    // No reader is given, so insertText does not look whether the text arrived; the test asks the
    // field itself.
    TextInserter inserter(session, Clock::system());

    // This runs on the system clock, so the waits are real.
    test::awaitTask(inserter.insertText(QStringLiteral("first words"), std::nullopt));
    EXPECT_TRUE(client.waitForText([](const QString& text) { return text == QStringLiteral("first words"); }));

    ASSERT_TRUE(display.key("Super_R", true));
    try {
        test::awaitTask(inserter.insertText(QStringLiteral("second"), std::nullopt));
        // Does not end the test, so the key is still released below.
        ADD_FAILURE() << "pasted while a modifier was held";
    } catch (const TextInsertionError& error) {
        EXPECT_EQ(error.kind(), TextInsertionErrorKind::modifierStuck);
    }
    ASSERT_TRUE(display.key("Super_R", false));
    EXPECT_EQ(client.clipboard(), QStringLiteral("second"));
    // The text of the first paste alone shows that the second did not reach the field.
    EXPECT_EQ(client.text(), QStringLiteral("first words"));
}

// A real field that refuses the paste (a full line): the inserter reads it
// back over the accessibility bus and reports the paste as failed; with
// room, the same paste lands.
TEST(TextInserterOnX, APasteThatAFullFieldRefusesIsAFailure)
{
    // The checks run from left to right, so the shared worker is not touched unless both variables
    // are set.
    if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_X11") || qEnvironmentVariableIsEmpty("VELLDESK_TEST_ATSPI")
        || !AtspiWorker::shared().isConnected())
        GTEST_SKIP() << "no X and accessibility test services";
    test::XvfbDisplay display;
    ASSERT_TRUE(display.isRunning());
    AtspiAccessibilityReader reader(AtspiWorker::shared());
    X11DesktopSession session(display.name());
    TextInserter inserter(session, Clock::system(), &reader);
    for (const bool full : { true, false }) {
        SCOPED_TRACE(full ? "full" : "with room");
        test::TextFieldClient client;
        test::TextFieldClient::Options options;
        options.text = QStringLiteral("abcde");
        // "abcde" fills a limit of 5 completely, so nothing of " more" fits; a limit of 50 leaves
        // room for all ten characters.
        options.maxLength = full ? 5 : 50;
        ASSERT_TRUE(client.start(display.name(), options));
        client.focus();
        ASSERT_TRUE(client.waitUntilActive());
        TargetApplication target;
        // The real ids of the client let the inserter activate this window and read the field of
        // this very process.
        target.window.windowId = client.windowId();
        target.window.processId = client.processId();
        // Until the field is on the bus, nothing could be known of the paste.
        ASSERT_TRUE(test::FakeService::waitUntil(
            [&] {
                const auto field = test::awaitTask(reader.focusedText(client.processId(), TextWindow { 8, 8, 8 }));
                // A field that cannot be read would make the refused paste pass as a success, so
                // the insertion waits until the bus shows an editable text.
                return field && field->hasText && field->isEditable;
            },
            10000));
        std::optional<TextInsertionErrorKind> failure;
        try {
            test::awaitTask(inserter.insertText(QStringLiteral(" more"), target));
        } catch (const TextInsertionError& error) {
            failure = error.kind();
        }
        if (full) {
            EXPECT_EQ(failure, TextInsertionErrorKind::pasteSimulationFailed);
            // 64 characters on both sides are more than the field can hold here, so the three
            // parts together are its whole text wherever the caret stands.
            const auto field = test::awaitTask(reader.focusedText(client.processId(), TextWindow { 64, 64, 64 }));
            ASSERT_TRUE(field);
            EXPECT_EQ(field->before + field->selected + field->after, QStringLiteral("abcde"));
        } else {
            EXPECT_EQ(failure, std::nullopt);
            EXPECT_TRUE(client.waitForText([](const QString& text) { return text == QStringLiteral("abcde more"); }));
        }
    }
}
