#pragma once

#include "Dictation/TargetApplication.h"
#include "Foundation/Async/Clock.h"

#include <QCoroTask>
#include <optional>

namespace vell {

class DesktopSession;

// Pastes dictated text into the focused field of another application: the
// text goes to the clipboard (and stays there afterwards; what was there
// before is not kept), the target application is brought to the front, the
// session is given time to settle and the paste keystroke is posted. Every
// failure is a TextInsertionError. The desktop calls run on the session's
// worker; the waits use `clock`, so the main thread stays free.
class TextInserter final {
public:
    static constexpr Clock::Duration kSettleWait = std::chrono::milliseconds(200);
    static constexpr Clock::Duration kModifierPoll = std::chrono::milliseconds(10);
    static constexpr int kMaxModifierPolls = 50;

    TextInserter(DesktopSession& session, Clock& clock);

    // Throws TextInsertionError.
    QCoro::Task<void> insertText(QString text, std::optional<TargetApplication> target);
    // Posts one paste keystroke (down, then up). Throws TextInsertionError.
    QCoro::Task<void> postPasteKeystroke();

private:
    DesktopSession& m_session;
    Clock& m_clock;
};

} // namespace vell
