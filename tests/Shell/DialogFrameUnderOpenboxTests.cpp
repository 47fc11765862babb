// A question and a sheet as openbox sees them, shown by a program of their
// own on a private Xvfb: dialog windows of one size that openbox offers to
// close and move but not to maximise. (It keeps minimise for every dialog
// whatever the window asks: LIMITATIONS.md.)
#include "support/X11WindowProbe.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

using namespace vell::test;

TEST(DialogFrameUnderOpenbox, QuestionsAndSheetsOfferNoMaximise)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs X (scripts/with-test-services)";
    XvfbDisplay display;
    ASSERT_TRUE(display.isRunning());
    ASSERT_TRUE(display.startWindowManager());
    X11WindowProbe probe(display.name());
    ASSERT_TRUE(probe.isOpen());
    QProcess dialogs;
    dialogs.setProcessEnvironment(XvfbDisplay::qtClientEnvironment(display.name()));
    dialogs.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    dialogs.start(QStringLiteral(VELLDESK_DIALOG_FRAME_PROGRAM), {});
    ASSERT_TRUE(dialogs.waitForStarted(5000));
    // The window id the program reports for `which` once it shows it.
    const auto show = [&dialogs](const QByteArray& which) -> std::optional<quint64> {
        dialogs.write(which + '\n');
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000 && dialogs.state() == QProcess::Running) {
            while (dialogs.canReadLine()) {
                const QByteArray line = dialogs.readLine().trimmed();
                if (line.startsWith(which + ' '))
                    return line.mid(which.size() + 1).toULongLong();
            }
            dialogs.waitForReadyRead(20);
        }
        return std::nullopt;
    };
    for (const QByteArray& which : { QByteArray("question"), QByteArray("sheet") }) {
        SCOPED_TRACE(which.constData());
        const auto window = show(which);
        ASSERT_TRUE(window);
        // Openbox writes the actions it allows once it manages the window.
        QList<QByteArray> actions;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000 && actions.isEmpty()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            actions = probe.atomNames(*window, "_NET_WM_ALLOWED_ACTIONS");
        }
        EXPECT_TRUE(probe.atomNames(*window, "_NET_WM_WINDOW_TYPE").contains("_NET_WM_WINDOW_TYPE_DIALOG"));
        EXPECT_TRUE(actions.contains("_NET_WM_ACTION_CLOSE")) << actions.join(' ').constData();
        EXPECT_TRUE(actions.contains("_NET_WM_ACTION_MOVE")) << actions.join(' ').constData();
        for (const char* refused :
            { "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE" })
            EXPECT_FALSE(actions.contains(refused)) << refused << " in " << actions.join(' ').constData();
    }
    dialogs.closeWriteChannel();
    if (!dialogs.waitForFinished(3000)) {
        dialogs.kill();
        dialogs.waitForFinished(3000);
    }
}
