#pragma once

#include "Dictation/Engine/TargetApplication.h"
#include "Foundation/Async/Clock.h"
#include "Platform/AccessibilityReader.h"

#include <QCoroTask>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vell {

class DesktopSession;

// Pastes dictated text into the focused field of another application: the
// text goes to the clipboard (and stays there afterwards; what was there
// before is not kept), the target application is brought to the front, the
// session is given time to settle and the paste keystroke is posted. Every
// failure is a TextInsertionError. Where the focused field of the window
// that takes the paste can be read over the accessibility bus
// (`accessibility`), a paste it does not show where its caret was is one
// too: the application did not take it, or took other keys. A window of
// this application's own takes the paste only where one of its text fields
// has the focus. The desktop calls run on the session's worker; the waits
// use `clock`, so the main thread stays free.
class TextInserter final {
public:
    // This application's windows: whose they are, and whether a text field
    // of theirs that takes a paste has the keyboard focus now.
    struct OwnWindows {
        std::int64_t processId = 0;
        std::function<bool()> fieldFocused;
        // This process, its focus as its widgets know it.
        static OwnWindows ofThisProcess();
    };

    static constexpr Clock::Duration kSettleWait = std::chrono::milliseconds(200);
    static constexpr Clock::Duration kModifierPoll = std::chrono::milliseconds(10);
    static constexpr int kMaxModifierPolls = 50;
    // How long a readable field is watched for the pasted text, and how often.
    static constexpr Clock::Duration kLandingWait = std::chrono::milliseconds(1500);
    static constexpr Clock::Duration kLandingPoll = std::chrono::milliseconds(50);

    TextInserter(DesktopSession& session, Clock& clock, AccessibilityReader* accessibility = nullptr,
        OwnWindows own = OwnWindows::ofThisProcess());

    // Reads the target's field ahead of the paste (while the dictation's
    // last words are transcribed): the paste then compares against it
    // without a read of its own on the way. The field cannot change
    // meanwhile from the keyboard, whose other keys end the dictation.
    // Without a target or its process (a native window of a Wayland
    // desktop that names none), the field read is the focused one of the
    // application the accessibility bus finds active.
    void readFieldAhead(std::optional<TargetApplication> target);
    // Throws TextInsertionError.
    QCoro::Task<void> insertText(QString text, std::optional<TargetApplication> target);
    // Posts one paste keystroke (down, then up). Throws TextInsertionError.
    QCoro::Task<void> postPasteKeystroke();

private:
    // The focused element of `processId` (none: of the application the
    // bus finds active), when its text can be read and is not ours.
    QCoro::Task<std::optional<FocusedText>> readableField(std::optional<std::int64_t> processId);
    // Whether the field shows the paste of `text` where its caret was in
    // `before`, within kLandingWait; a field that cannot be read then tells nothing against it.
    QCoro::Task<bool> showsPaste(FocusedText before, QString text, std::int64_t processId);

    // The field read ahead, for the window it was read for; `done` once
    // the read has answered.
    struct FieldAhead {
        std::uint64_t windowId = 0;
        bool done = false;
        std::optional<FocusedText> field;
    };
    QCoro::Task<void> readAhead(std::shared_ptr<FieldAhead> ahead, std::optional<std::int64_t> processId);

    DesktopSession& m_session;
    Clock& m_clock;
    AccessibilityReader* m_accessibility = nullptr;
    OwnWindows m_own;
    std::shared_ptr<FieldAhead> m_ahead;
};

} // namespace vell
