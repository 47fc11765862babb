// The onboarding's dictation sandbox in a window of its own, for the test
// that pastes into it through X (QT_QPA_PLATFORM=xcb). The dictation engine
// is a stand-in moved by stdin commands:
//   state idle|connecting|listening|processing|inserting
//   final <base64>   the final text, published as the engine does (then inserting)
//   focus
// Reports "shown <window id>", "active" when the compose field has the focus,
// "text <base64>" whenever the field's text changes, and "ack" once each
// command has been carried out (its reports come before it).
#include "Core/AppSettings.h"
#include "Foundation/Defaults.h"
#include "Foundation/Text/LanguageManager.h"
#include "Onboarding/OnboardingDictation.h"
#include "Onboarding/OnboardingDictationSandboxSlide.h"
#include "Onboarding/OnboardingMotion.h"
#include "ProgramPipe.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace {

using programpipe::report;

class ScriptedDictation final : public vell::OnboardingDictation {
public:
    vell::DictationEngine::State current = vell::DictationEngine::State::idle;
    std::optional<QString> transcript;

    vell::DictationEngine::State state() const override { return current; }
    std::optional<QString> error() const override { return std::nullopt; }
    std::optional<QString> lastFinalTranscript() const override { return transcript; }
    QString hotkeyChoice() const override { return QStringLiteral("right_option"); }
    void setHotkey(vell::DictationHotkey) override { }
    void scheduleSessionConfigPrefetch(const QString&) override { }
    bool isHotkeyMonitoringRunning() const override { return false; }
    void installGlobalMonitors() override { }
    void refreshHotkeyMonitoring() override { }
    void publish() { Q_EMIT changed(); }
};

std::optional<vell::DictationEngine::State> stateNamed(const QByteArray& name)
{
    using State = vell::DictationEngine::State;
    const std::pair<const char*, State> states[] = { { "idle", State::idle }, { "connecting", State::connecting },
        { "listening", State::listening }, { "processing", State::processing }, { "inserting", State::inserting } };
    for (const auto& [key, state] : states) {
        if (name == key)
            return state;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir folder;
    vell::Defaults defaults(folder.filePath(QStringLiteral("settings.ini")), { QStringLiteral("sandbox") });
    vell::LanguageManager language(defaults, QStringLiteral("global"));
    language.setLanguage(vell::SupportedLanguage::english, defaults);
    vell::AppSettings appSettings(defaults);
    vell::onboardingmotion::setDurationScale(0);
    ScriptedDictation dictation;
    vell::OnboardingDictationSandboxSlide page(language, appSettings, dictation, vell::Clock::system());
    page.setActive(true);
    QPlainTextEdit* field = page.composeField();
    QObject::connect(field, &QPlainTextEdit::textChanged, field,
        [field] { report("text " + field->toPlainText().toUtf8().toBase64()); });
    QObject::connect(&app, &QApplication::focusChanged, &app, [field](QWidget*, QWidget* now) {
        if (now == field)
            report("active");
    });
    page.resize(720, 480);
    page.show();
    page.activateWindow();
    field->setFocus();
    report("shown " + QByteArray::number(static_cast<qulonglong>(page.winId())));

    programpipe::CommandReader commands(app, [&](const QByteArray& command) {
        if (command == "focus") {
            page.raise();
            page.activateWindow();
            field->setFocus();
        } else if (command.startsWith("state ")) {
            if (const auto state = stateNamed(command.mid(6))) {
                dictation.current = *state;
                dictation.publish();
            }
        } else if (command.startsWith("final ")) {
            dictation.transcript = QString::fromUtf8(QByteArray::fromBase64(command.mid(6)));
            dictation.current = vell::DictationEngine::State::inserting;
            dictation.publish();
        }
        report("ack");
    });
    return app.exec();
}
