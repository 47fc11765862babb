// The dictation's floating windows in a program of their own, for the tests
// that watch them through X (QT_QPA_PLATFORM=xcb). Commands on stdin:
//   pill     shows a dictation pill (faded in, as a dictation shows it)
//   pill-error  turns the pill into a failed dictation's error, grown to fit
//   answer   presents the Ask Anything panel
//   hide     fades both out
// Reports "<pill|answer> <window id>" once the window is shown and
// "hidden" once both are hidden.
#include "Core/AppSettings.h"
#include "Core/ClipboardWriter.h"
#include "Dictation/Panels/AskAnythingPanel.h"
#include "Dictation/Panels/DictationOverlayPanel.h"
#include "Dictation/Panels/DictationOverlayView.h"
#include "Foundation/Defaults.h"
#include "Foundation/Text/LanguageManager.h"
#include "ProgramPipe.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using programpipe::report;

class NoClipboard final : public vell::ClipboardWriter {
public:
    void setText(const QString&) override { }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    vell::Defaults defaults(dir.path() + QStringLiteral("/settings.ini"), { QStringLiteral("panels") });
    vell::LanguageManager language(defaults, QStringLiteral("global"));
    vell::AppSettings appSettings(defaults);
    NoClipboard clipboard;
    vell::DictationOverlayPanel pill(appSettings);
    vell::AskAnythingPanel answer(appSettings, clipboard);
    const auto reportShown = [](const QByteArray& name, QWidget& window) {
        // Once the window is mapped and the fade has run.
        QTimer::singleShot(400, &window,
            [name, &window] { report(name + ' ' + QByteArray::number(static_cast<qulonglong>(window.winId()))); });
    };

    programpipe::CommandReader commands(app, [&](const QByteArray& command) {
        if (command == "pill") {
            pill.move(vell::DictationOverlayPanel::positionIn(vell::FloatingPanel::targetArea()));
            pill.fadeIn();
            reportShown("pill", pill);
        } else if (command == "pill-error") {
            vell::DictationOverlayView::Content failed;
            failed.error = QStringLiteral("Connection to the transcription service was lost. Try again. A "
                                          "recovery copy was kept on this computer.");
            pill.view().setContent(std::move(failed));
            pill.fitToContent();
            pill.fadeIn();
            reportShown("pill-error", pill);
        } else if (command == "answer") {
            answer.present();
            reportShown("answer", answer);
        } else if (command == "hide") {
            pill.fadeOut();
            answer.fadeOut(vell::AskAnythingPanel::kFadeOutMs);
            QTimer::singleShot(400, &app, [] { report("hidden"); });
        }
    });
    return app.exec();
}
