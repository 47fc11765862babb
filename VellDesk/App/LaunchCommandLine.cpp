#include "App/LaunchCommandLine.h"

#include "Core/AppVersionInfo.h"
#include "Shell/SingleInstance.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace vell {

namespace {

const QString kDictationUsage = QStringLiteral("usage: velldesk --dictation press|release|toggle\n");

// The options this program reads itself. A "-key value" pair is an option
// the parser does not know: it ignores it, and the value after it becomes a
// positional argument, which nothing here reads.
struct Options {
    QCommandLineOption help { { QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?") },
        QStringLiteral("Prints this help and ends.") };
    QCommandLineOption version { { QStringLiteral("v"), QStringLiteral("version") },
        QStringLiteral("Prints the version and ends.") };
    QCommandLineOption dictation { QStringLiteral("dictation"),
        QStringLiteral("Hands a dictation key to the running VellDesk and ends: press and release hold "
                       "push-to-talk, toggle starts or stops hands-free dictation. For key bindings of a "
                       "Wayland compositor; it never starts VellDesk."),
        QStringLiteral("press|release|toggle") };

    void addTo(QCommandLineParser& parser) const
    {
        // "-key value" reads as one option named "key", not as the letters k, e, y.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOption(help);
        parser.addOption(version);
        parser.addOption(dictation);
        parser.setApplicationDescription(
            QStringLiteral("VellDesk records meetings, calls and spoken notes, transcribes them live and\n"
                           "keeps them in a library; held on a key, it dictates into other applications.\n"
                           "One instance runs per user: a second start hands its links to it, or brings\n"
                           "its window to the front, and ends."));
        parser.addPositionalArgument(QStringLiteral("link"),
            QStringLiteral("A velldesk: link, such as the sign-in link of an e-mail "
                           "(velldesk://auth/verify?token=...)."),
            QStringLiteral("[link...]"));
        parser.addPositionalArgument(QStringLiteral("-key value"),
            QStringLiteral("Uses value for the stored setting key for this run only; it is never written "
                           "back to the settings file."),
            QStringLiteral("[-key value...]"));
    }
};

} // namespace

LaunchCommandLine::LaunchCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    const Options options;
    options.addTo(parser);
    // Unknown options (the setting overrides, the toolkit's) make parse()
    // answer false; what it knows is read all the same.
    parser.parse(arguments);
    if (parser.isSet(options.help)) {
        m_action = Action::printHelp;
        m_text = helpText();
    } else if (parser.isSet(options.version)) {
        m_action = Action::printVersion;
        m_text = versionText() + u'\n';
    } else if (parser.isSet(options.dictation)) {
        m_dictationCommand = parser.value(options.dictation);
        if (SingleInstance::isDictationCommand(m_dictationCommand)) {
            m_action = Action::dictation;
        } else {
            m_action = Action::usageError;
            m_text = kDictationUsage;
        }
    } else if (arguments.contains(QStringLiteral("--dictation"))) {
        // "--dictation" with no value after it.
        m_action = Action::usageError;
        m_text = kDictationUsage;
    }
}

QString LaunchCommandLine::helpText()
{
    QCommandLineParser parser;
    const Options options;
    options.addTo(parser);
    // helpText() names the program from the application object, which does
    // not exist yet: the usage line is written here.
    QString text = parser.helpText();
    const qsizetype firstLineEnd = text.indexOf(u'\n');
    text.replace(0, firstLineEnd,
        QStringLiteral("Usage: velldesk [-h | -v] [link...] [-key value...] [Qt options]\n"
                       "       velldesk --dictation press|release|toggle"));
    text += QStringLiteral("\nThe options of the Qt toolkit are understood as well, among them -platform\n"
                           "name (xcb or wayland), -display display and -style style. man velldesk lists\n"
                           "the environment variables and the files.\n");
    return text;
}

QString LaunchCommandLine::versionText()
{
    try {
        return QStringLiteral("velldesk ") + AppVersionInfo(AppVersionInfo::bundleInfoDictionary()).displayText();
    } catch (const AppVersionInfo::Error&) {
        return QStringLiteral("velldesk (version unknown)");
    }
}

} // namespace vell
