#pragma once

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <utility>

namespace vell::test {

// A terminal that writes what is typed or pasted into it to `file` as it
// comes (no echo, no line editing; a control character such as the ^V of a
// Ctrl+V lands as its byte), so what landed there can be read back: xterm,
// an X application, or foot and Konsole, native Wayland windows. It ends
// with the object.
class TypedTerminal final {
public:
    enum class Program { xterm, foot, konsole };

    explicit TypedTerminal(QString file, Program program = Program::xterm)
        : m_file(std::move(file))
        , m_program(program)
    {
    }
    TypedTerminal(const TypedTerminal&) = delete;
    TypedTerminal& operator=(const TypedTerminal&) = delete;
    ~TypedTerminal()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool start()
    {
        const QString typed = QStringLiteral("exec cat > '%1'").arg(m_file);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        switch (m_program) {
        case Program::xterm:
            m_process.setProcessEnvironment(env);
            m_process.start(QStringLiteral("xterm"),
                { QStringLiteral("-geometry"), QStringLiteral("100x20"), QStringLiteral("-e"), QStringLiteral("sh"),
                    QStringLiteral("-c"), QStringLiteral("stty -icanon -echo; ") + typed });
            break;
        case Program::foot:
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            m_process.setProcessEnvironment(env);
            m_process.start(QStringLiteral("foot"),
                { QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("stty raw -echo; ") + typed });
            break;
        case Program::konsole:
            // Native on Wayland, a window of its own.
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
            m_process.setProcessEnvironment(env);
            m_process.start(QStringLiteral("konsole"),
                { QStringLiteral("--separate"), QStringLiteral("--nofork"), QStringLiteral("-e"), QStringLiteral("sh"),
                    QStringLiteral("-c"), QStringLiteral("stty raw -echo; ") + typed });
            break;
        }
        return m_process.waitForStarted();
    }
    // What has landed so far.
    QString text() const
    {
        QFile file(m_file);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Whether the terminal has started its shell (the file is there).
    bool isTyping() const { return QFile::exists(m_file); }

private:
    QString m_file;
    Program m_program;
    QProcess m_process;
};

} // namespace vell::test
