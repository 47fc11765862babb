#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

namespace vell::test {

// The text-field program (tests/TextFieldProgram) as a native Wayland client
// of the session's compositor, reporting its text as it changes. Its reports
// are read as they come, while the caller's event loop runs.
class NativeTextField final {
public:
    NativeTextField() = default;
    NativeTextField(const NativeTextField&) = delete;
    NativeTextField& operator=(const NativeTextField&) = delete;
    ~NativeTextField()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // Starts the program with `arguments` and waits until its window is active.
    bool start(const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.remove(QStringLiteral("DISPLAY"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith("text "))
                    m_text = QString::fromUtf8(QByteArray::fromBase64(line.mid(5)));
                else if (line == "active")
                    m_active = true;
            }
        });
        m_process.start(QStringLiteral(VELLDESK_TEXT_FIELD_PROGRAM), arguments);
        return m_process.waitForStarted() && waitForText([this](const QString&) { return m_active; }, 15000);
    }

    // Waits until the field's text (as last reported) satisfies `accept`.
    bool waitForText(const std::function<bool(const QString&)>& accept, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!accept(m_text)) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    const QString& text() const { return m_text; }

private:
    QProcess m_process;
    QString m_text;
    bool m_active = false;
};

} // namespace vell::test
