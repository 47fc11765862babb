// The dictation pill (also in its error state) and the Ask Anything panel,
// shown by a program of their own on a private Xvfb, while the text-field
// program holds the focus: neither takes the focus from it, with and without a window manager, and
// both carry the hints that keep them above other windows on every desktop.
#include "support/TextFieldClient.h"
#include "support/X11WindowProbe.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace vell::test;

namespace {

// The floating-panel program on a display, driven line by line.
class FloatingPanelClient final {
public:
    ~FloatingPanelClient()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(3000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }

    bool start(const QByteArray& display)
    {
        m_process.setProcessEnvironment(XvfbDisplay::qtClientEnvironment(display));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(VELLDESK_FLOATING_PANEL_PROGRAM), {});
        return m_process.waitForStarted(5000);
    }

    // Sends `command` and waits for the report starting with `prefix`: its rest.
    std::optional<QByteArray> send(const QByteArray& command, const QByteArray& prefix)
    {
        m_process.write(command + '\n');
        m_process.waitForBytesWritten(1000);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000 && m_process.state() != QProcess::NotRunning) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith(prefix))
                    return line.mid(prefix.size()).trimmed();
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            m_process.waitForReadyRead(10);
        }
        return std::nullopt;
    }

    std::optional<quint64> show(const QByteArray& which)
    {
        const auto id = send(which, which + ' ');
        if (!id)
            return std::nullopt;
        return id->toULongLong();
    }

private:
    QProcess m_process;
};

} // namespace

TEST(FloatingPanelFocus, PillAndAnswerPanelNeverTakeTheFocusAndFloatOnEveryDesktop)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs X (scripts/with-test-services)";
    for (const bool windowManager : { false, true }) {
        SCOPED_TRACE(windowManager ? "under openbox" : "without a window manager");
        XvfbDisplay display;
        ASSERT_TRUE(display.isRunning());
        if (windowManager) {
            ASSERT_TRUE(display.startWindowManager());
        }
        X11WindowProbe probe(display.name());
        ASSERT_TRUE(probe.isOpen());
        TextFieldClient field;
        ASSERT_TRUE(field.start(display.name(), {}));
        // A window manager started a moment ago may not manage the field yet
        // when it first asks for the focus: it asks once more.
        field.focus();
        if (!field.waitUntilActive(3000))
            field.focus();
        ASSERT_TRUE(field.waitUntilActive(10000));
        // The focus as it stands before any panel: the field's window (or,
        // under a window manager, whatever it gave the focus to for it).
        QTest::qWait(200);
        const quint64 focusBefore = probe.inputFocus();
        const auto activeBefore = probe.activeWindow();
        if (windowManager) {
            ASSERT_EQ(activeBefore, std::optional<quint64>(field.windowId()));
        } else {
            ASSERT_EQ(focusBefore, field.windowId());
        }

        FloatingPanelClient panels;
        ASSERT_TRUE(panels.start(display.name()));
        // Each window shown twice: a panel hidden and shown again keeps its hints.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first showing" : "shown again");
            for (const QByteArray& which : { QByteArray("pill"), QByteArray("answer"), QByteArray("pill-error") }) {
                SCOPED_TRACE(which.constData());
                const auto window = panels.show(which);
                ASSERT_TRUE(window);
                QTest::qWait(200);
                EXPECT_TRUE(probe.isViewable(*window));
                EXPECT_EQ(probe.inputFocus(), focusBefore);
                EXPECT_EQ(probe.activeWindow(), activeBefore);
                // On every desktop and above the others. Without a window
                // manager these are the window's own hints; openbox keeps the
                // desktop and the above state (it has no sticky state of its own:
                // its sticky windows are those on every desktop).
                const QList<QByteArray> states = probe.atomNames(*window, "_NET_WM_STATE");
                if (!windowManager) {
                    EXPECT_TRUE(states.contains("_NET_WM_STATE_STICKY")) << states.join(' ').constData();
                    EXPECT_EQ(states.count("_NET_WM_STATE_STICKY"), 1);
                }
                EXPECT_TRUE(states.contains("_NET_WM_STATE_ABOVE")) << states.join(' ').constData();
                EXPECT_EQ(probe.cardinal(*window, "_NET_WM_DESKTOP"), std::optional<quint64>(0xFFFFFFFF));
                const QList<QByteArray> types = probe.atomNames(*window, "_NET_WM_WINDOW_TYPE");
                EXPECT_TRUE(probe.isOverrideRedirect(*window) || types.contains("_NET_WM_WINDOW_TYPE_UTILITY"))
                    << types.join(' ').constData();
                if (which.startsWith("pill")) {
                    EXPECT_EQ(probe.inputHint(*window), std::optional<bool>(false));
                }
                EXPECT_EQ(probe.windowClass(*window), QByteArray("velldesk VellDesk"));
            }
            ASSERT_TRUE(panels.send("hide", "hidden"));
        }
        EXPECT_EQ(probe.inputFocus(), focusBefore);
        EXPECT_TRUE(field.isActive());
    }
}
