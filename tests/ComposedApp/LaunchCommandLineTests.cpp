/*
 * Checks how launch arguments are sorted, first in the parser alone and then in the real program.
 * A table of argument lists goes through LaunchCommandLine, and the resulting action, dictation
 * command or usage text is compared row by row. One more argument list is then handed to Defaults
 * and SingleInstance too, to show that the three readers can share it. The second test starts the
 * built executable with a stripped environment and judges it by its exit code, its output and its
 * runtime folder.
 */
#include "App/LaunchCommandLine.h"
#include "Foundation/Defaults.h"
#include "Shell/SingleInstance.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using vell::LaunchCommandLine;
using Action = LaunchCommandLine::Action;

namespace {

struct Case {
    QStringList arguments; // after the program's name
    Action action;
    // Compared just for rows whose action is dictation; in other rows the value is not read.
    QString dictationCommand;
};

// What the parser takes for itself, and that it leaves the setting
// overrides, the links and the toolkit's options to their own readers.
TEST(LaunchCommandLine, TakesItsOwnOptionsAndLeavesTheRest)
{
    // Three rules are easy to lose when this table changes: a setting's value may itself begin
    // with a dash (-windowOffset -1 still runs), an option after a setting pair is still found
    // (-appearance dark -? prints help), and help wins when --help and --version are both given.
    const std::vector<Case> cases {
        { {}, Action::run, {} },
        { { QStringLiteral("-dictationEnabled"), QStringLiteral("false"),
              QStringLiteral("velldesk://auth/verify?token=t") },
            Action::run, {} },
        { { QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("-style"), QStringLiteral("fusion") },
            Action::run, {} },
        { { QStringLiteral("-windowOffset"), QStringLiteral("-1") }, Action::run, {} },
        { { QStringLiteral("--help") }, Action::printHelp, {} },
        { { QStringLiteral("-h") }, Action::printHelp, {} },
        { { QStringLiteral("-appearance"), QStringLiteral("dark"), QStringLiteral("-?") }, Action::printHelp, {} },
        { { QStringLiteral("--version") }, Action::printVersion, {} },
        { { QStringLiteral("-v") }, Action::printVersion, {} },
        { { QStringLiteral("--help"), QStringLiteral("--version") }, Action::printHelp, {} },
        { { QStringLiteral("--dictation"), QStringLiteral("press") }, Action::dictation, QStringLiteral("press") },
        { { QStringLiteral("--dictation=release") }, Action::dictation, QStringLiteral("release") },
        { { QStringLiteral("--dictation"), QStringLiteral("toggle") }, Action::dictation, QStringLiteral("toggle") },
        { { QStringLiteral("--dictation") }, Action::usageError, {} },
        { { QStringLiteral("--dictation"), QStringLiteral("hold") }, Action::usageError, QStringLiteral("hold") },
    };
    for (const Case& c : cases) {
        // The parser is given a whole argv, so the program's name goes in front.
        const LaunchCommandLine line(QStringList { QStringLiteral("velldesk") } + c.arguments);
        const std::string shown = c.arguments.join(u' ').toStdString();
        EXPECT_EQ(line.action(), c.action) << shown;
        if (c.action == Action::dictation) {
            EXPECT_EQ(line.dictationCommand(), c.dictationCommand) << shown;
        }
        // The usage text has to list the accepted words both when the command is missing and when
        // it is unknown, as with hold.
        if (c.action == Action::usageError) {
            EXPECT_TRUE(line.text().contains(QStringLiteral("press|release|toggle"))) << shown;
        }
    }

    // The overrides and the link still reach their readers from the same argv.
    const QStringList argv { QStringLiteral("velldesk"), QStringLiteral("-dictationEnabled"), QStringLiteral("false"),
        QStringLiteral("velldesk://auth/verify?token=t") };
    ASSERT_EQ(LaunchCommandLine(argv).action(), Action::run);
    EXPECT_EQ(vell::Defaults::argumentOverlay(argv).value(QStringLiteral("dictationEnabled")).toString(),
        QStringLiteral("false"));
    // argumentOverlay takes the full argv, but acceptedUrls gets it without the program's name. Of
    // the three arguments left, the link alone comes back.
    EXPECT_EQ(vell::SingleInstance::acceptedUrls(argv.mid(1)), QStringList { argv.last() });
}

// --help and --version of the real executable print and end with 0, with
// no display and no session: nothing starts, and no instance socket is made
// (a running instance would otherwise get the start handed over).
TEST(LaunchCommandLine, HelpAndVersionPrintAndEndWithoutADisplay)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS" })
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

    const struct {
        QStringList arguments;
        // Each text has to occur somewhere in the output, so the wording around it may change
        // freely.
        QStringList printed;
    } runs[] = {
        { { QStringLiteral("--help") },
            { QStringLiteral("Usage: velldesk"), QStringLiteral("--dictation <press|release|toggle>"),
                QStringLiteral("link"), QStringLiteral("-key value"), QStringLiteral("--version") } },
        { { QStringLiteral("-someSetting"), QStringLiteral("1"), QStringLiteral("--version") },
            { QStringLiteral("velldesk 0.1") } },
    };
    for (const auto& run : runs) {
        QProcess velldesk;
        velldesk.setProcessEnvironment(env);
        velldesk.start(QStringLiteral(VELLDESK_EXECUTABLE), run.arguments);
        // Allows a minute per start. waitForFinished also gives false when the program could not
        // be started, so either case ends the test before the exit code is looked at.
        ASSERT_TRUE(velldesk.waitForFinished(60000)) << run.arguments.join(u' ').toStdString();
        // The exit code means something just after a normal exit, hence this check beside it.
        EXPECT_EQ(velldesk.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(velldesk.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(velldesk.readAllStandardOutput());
        for (const QString& text : run.printed)
            EXPECT_TRUE(out.contains(text)) << text.toStdString() << " not in:\n" << out.toStdString();
        // Even a warning on the error stream fails the run.
        EXPECT_EQ(velldesk.readAllStandardError(), QByteArray());
        EXPECT_TRUE(QDir(runtime.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            << "the start made files in its runtime folder";
    }
}

} // namespace
