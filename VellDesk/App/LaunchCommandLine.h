#pragma once

#include <QString>
#include <QStringList>

namespace vell {

// What a start of `velldesk` is asked to do, read from its whole argv before
// anything else starts: no display, window, service or hand-over is needed
// to print the help or the version. Everything the parser does not know
// stays for the later readers: "-key value" setting overrides (Defaults),
// `velldesk:` links (SingleInstance) and the toolkit's own options.
class LaunchCommandLine final {
public:
    enum class Action {
        // Start, or hand the links to the running instance.
        run,
        // Print `text` on standard output and end with 0.
        printHelp,
        printVersion,
        // Hand `dictationCommand` to the running instance.
        dictation,
        // Print `text` on standard error and end with 2.
        usageError,
    };

    // `arguments` is a whole argv, the program's name first.
    explicit LaunchCommandLine(const QStringList& arguments);

    Action action() const { return m_action; }
    const QString& text() const { return m_text; }
    const QString& dictationCommand() const { return m_dictationCommand; }

    // The help, as --help prints it.
    static QString helpText();
    // "velldesk 0.1.0", or "velldesk 0.1.0 (N)" for a build with a number.
    static QString versionText();

private:
    Action m_action = Action::run;
    QString m_text;
    QString m_dictationCommand;
};

} // namespace vell
