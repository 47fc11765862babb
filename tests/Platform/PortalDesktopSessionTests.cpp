// The portal's desktop session without a desktop portal to answer: what it
// does with X applications once the remote keyboard cannot be had.
#include "Platform/PortalDesktopSession.h"
#include "Platform/PortalRemoteKeyboard.h"
#include "support/AwaitTask.h"

#include <QDBusConnection>
#include <chrono>
#include <gtest/gtest.h>

using namespace vell;
using vell::test::awaitTask;

namespace {

// The X session as told: whether XTest is there, the window in front, and
// what its paste answers.
class FakeXSession final : public DesktopSession {
public:
    bool trusted = true;
    std::optional<DesktopWindow> front;
    int pastes = 0;

    bool isInputTrusted() const override { return trusted; }
    QCoro::Task<std::optional<DesktopWindow>> activeWindow() override { co_return front; }
    QCoro::Task<bool> isWindowActive(std::uint64_t windowId) override
    {
        co_return front && front->windowId == windowId;
    }
    QCoro::Task<bool> activateWindow(std::uint64_t) override { co_return false; }
    QCoro::Task<bool> setClipboardText(QString) override { co_return true; }
    QCoro::Task<bool> isModifierHeld() override { co_return false; }
    QCoro::Task<PasteResult> postPasteKeystroke() override
    {
        ++pastes;
        co_return trusted ? PasteResult::posted : PasteResult::notTrusted;
    }
};

// A bus nobody answers on: the remote keyboard comes out unavailable.
QDBusConnection noBus()
{
    return QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/velldesk-portal-test"), QStringLiteral("velldesk-no-portal"));
}

DesktopWindow xterm()
{
    DesktopWindow window;
    window.windowId = 0x40000c;
    window.classInstance = QStringLiteral("xterm");
    window.className = QStringLiteral("XTerm");
    return window;
}

} // namespace

// With no remote keyboard to be had (as after the user turned GNOME's
// question down), an X application in front still gets the X paste, and the
// session still says input can be posted; a native window in front is told
// at once that it cannot be reached, and X's paste is never pressed into it.
TEST(PortalDesktopSessionTest, AnXApplicationIsPastedIntoWithoutTheRemoteKeyboard)
{
    struct Case {
        const char* name;
        bool xTrusted;
        bool xWindowInFront;
        bool trusted;
        DesktopSession::PasteResult paste;
        int xPastes;
    };
    const Case cases[] = {
        { "xterm in front", true, true, true, DesktopSession::PasteResult::posted, 1 },
        { "a native window in front", true, false, true, DesktopSession::PasteResult::notTrusted, 0 },
        { "no XTest either", false, true, false, DesktopSession::PasteResult::notTrusted, 0 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FakeXSession x;
        x.trusted = test.xTrusted;
        if (test.xWindowInFront)
            x.front = xterm();
        PortalRemoteKeyboard keyboard(noBus());
        PortalDesktopSession desktop(x, keyboard);
        ASSERT_FALSE(awaitTask(keyboard.prepare()));
        ASSERT_EQ(keyboard.state(), PortalRemoteKeyboard::State::unavailable);

        EXPECT_EQ(desktop.isInputTrusted(), test.trusted);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(awaitTask(desktop.postPasteKeystroke()), test.paste);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        EXPECT_EQ(x.pastes, test.xPastes);
    }
}

// Before the desktop was asked, the remote keyboard may still come: the
// session counts on it even where X has no XTest.
TEST(PortalDesktopSessionTest, TheRemoteKeyboardNotYetAskedForCountsAsInput)
{
    FakeXSession x;
    x.trusted = false;
    PortalRemoteKeyboard keyboard(noBus());
    PortalDesktopSession desktop(x, keyboard);
    EXPECT_TRUE(desktop.isInputTrusted());
}
