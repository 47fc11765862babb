#include "Dictation/Engine/TextInserter.h"
#include "Platform/X11DesktopSession.h"
#include "support/AwaitTask.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace vell::test {
namespace {

// The sandbox program on a display, driven by its stdin commands.
class SandboxProgram final {
public:
    ~SandboxProgram()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    bool start(const QByteArray& display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(VELLDESK_ONBOARDING_SANDBOX_PROGRAM), {});
        return m_process.waitForStarted(5000) && waitUntil([this] { return m_shown; }, 10000);
    }
    // Returns once the program has carried the command out: its stdin and
    // the X events of a paste are read in no fixed order, and a state the
    // engine had long before its paste must not reach the sandbox after it.
    bool send(const QByteArray& command)
    {
        m_process.write(command + '\n');
        m_process.waitForBytesWritten(1000);
        const int sent = ++m_sent;
        return waitUntil([this, sent] { return m_acks >= sent; });
    }
    bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            read();
            if (done())
                return true;
            if (timer.elapsed() >= timeoutMs || m_process.state() == QProcess::NotRunning)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            m_process.waitForReadyRead(10);
        }
    }
    const QString& text() const { return m_text; }
    bool isActive() const { return m_active; }
    int textChanges() const { return m_changes; }

private:
    void read()
    {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            if (line.startsWith("shown ")) {
                m_shown = true;
            } else if (line == "active") {
                m_active = true;
            } else if (line.startsWith("text ")) {
                m_text = QString::fromUtf8(QByteArray::fromBase64(line.mid(5)));
                ++m_changes;
            } else if (line == "ack") {
                ++m_acks;
            }
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    bool m_shown = false;
    bool m_active = false;
    QString m_text;
    int m_changes = 0;
    int m_sent = 0;
    int m_acks = 0;
};

// One utterance as the engine runs it: its paste (clipboard and XTest
// Ctrl+V into the focused field) lands while it is inserting, and the
// sandbox's own merge after the return to idle leaves the text once.
TEST(SandboxPasteTest, ThePastedTranscriptLandsInTheComposeFieldOnceAndAMissedPasteIsMerged)
{
    if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_X11"))
        GTEST_SKIP() << "no X test services";
    XvfbDisplay display;
    ASSERT_TRUE(display.isRunning());
    SandboxProgram sandbox;
    ASSERT_TRUE(sandbox.start(display.name()));
    ASSERT_TRUE(sandbox.send("focus"));
    ASSERT_TRUE(sandbox.waitUntil([&] { return sandbox.isActive(); }));
    X11DesktopSession session(display.name());
    TextInserter inserter(session, Clock::system());

    const QString words = QStringLiteral("hello world");
    for (const char* state : { "connecting", "listening", "processing" })
        ASSERT_TRUE(sandbox.send(QByteArray("state ") + state));
    ASSERT_TRUE(sandbox.send("final " + words.toUtf8().toBase64()));
    awaitTask(inserter.insertText(words, std::nullopt));
    ASSERT_TRUE(sandbox.waitUntil([&] { return sandbox.text() == words; })) << sandbox.text().toStdString();
    ASSERT_TRUE(sandbox.send("state idle"));
    // Past the quarter second the merge waits.
    sandbox.waitUntil([] { return false; }, 700);
    EXPECT_EQ(sandbox.text(), words) << "the transcript is not added twice";

    // A paste that never arrives: the merge appends the transcript itself.
    const QString more = QStringLiteral("and more");
    for (const char* state : { "connecting", "listening", "processing" })
        ASSERT_TRUE(sandbox.send(QByteArray("state ") + state));
    ASSERT_TRUE(sandbox.send("final " + more.toUtf8().toBase64()));
    ASSERT_TRUE(sandbox.send("state idle"));
    EXPECT_TRUE(sandbox.waitUntil([&] { return sandbox.text() == QStringLiteral("hello world and more"); }))
        << sandbox.text().toStdString();
}

} // namespace
} // namespace vell::test
