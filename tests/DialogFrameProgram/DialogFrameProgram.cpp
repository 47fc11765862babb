// The application's questions and sheets in a program of their own, for the
// tests that read the window manager's view of them through X
// (QT_QPA_PLATFORM=xcb). Commands on stdin:
//   question  asks the delete-account question over a window
//   sheet     opens the new-folder sheet over it
// Reports "<question|sheet> <window id>" once the dialog is shown.
#include "Core/Detached.h"
#include "Design/FolderNameSheet.h"
#include "ProgramPipe.h"
#include "Settings/SettingsDialogPresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace {

using programpipe::report;

QCoro::Task<void> ask(vell::SettingsDialogPresenter& questions)
{
    co_await questions.confirm(QStringLiteral("Delete your account?"), QStringLiteral("It cannot be undone."),
        QStringLiteral("Delete"), QStringLiteral("Cancel"), true);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget host;
    host.resize(800, 600);
    host.show();
    vell::SettingsDialogPresenter questions(&host);
    vell::FolderNameSheet sheet({ QStringLiteral("New Folder"), QStringLiteral("Folder name"), QStringLiteral("Create"),
                                    QStringLiteral("Cancel"), QString() },
        false, &host);
    // Once the window is mapped and the window manager has framed it.
    const auto reportShown = [](const QByteArray& name, QWidget& window) {
        QTimer::singleShot(400, &window,
            [name, &window] { report(name + ' ' + QByteArray::number(static_cast<qulonglong>(window.winId()))); });
    };
    programpipe::CommandReader commands(app, [&](const QByteArray& command) {
        if (command == "question") {
            vell::startDetached(ask(questions));
            QTimer::singleShot(200, &host, [&host, reportShown] {
                if (auto* box = host.findChild<QMessageBox*>())
                    reportShown("question", *box);
            });
        } else if (command == "sheet") {
            sheet.open();
            reportShown("sheet", sheet);
        }
    });
    return app.exec();
}
