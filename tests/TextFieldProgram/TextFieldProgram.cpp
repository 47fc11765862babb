// A window with one focused text field, for the desktop-input tests: it runs
// on X (QT_QPA_PLATFORM=xcb) with accessibility on, and reports on stdout.
//   --kind line|password|plain   the field (QLineEdit, a password QLineEdit, QPlainTextEdit)
//   --text-file <path>           its text (UTF-8)
//   --cursor <n>                 the cursor position (UTF-16 units; default: end)
//   --select <start> <length>    a selection
//   --title <text>               the window title
//   --max-length <n>             a line that takes at most n characters
// Reports "shown <window id>", "active" whenever the window becomes active,
// "text <base64>" whenever the text changes, and on the stdin commands
// "focus" and "clipboard": "focused", "clipboard <base64>".
#include "ProgramPipe.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace {

using programpipe::report;

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString kind = QStringLiteral("line"), title = QStringLiteral("Text field");
    QString text;
    int cursor = -1, selectStart = -1, selectLength = 0, maxLength = -1;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--kind") && i + 1 < args.size()) {
            kind = args[++i];
        } else if (arg == QLatin1String("--title") && i + 1 < args.size()) {
            title = args[++i];
        } else if (arg == QLatin1String("--max-length") && i + 1 < args.size()) {
            maxLength = args[++i].toInt();
        } else if (arg == QLatin1String("--cursor") && i + 1 < args.size()) {
            cursor = args[++i].toInt();
        } else if (arg == QLatin1String("--select") && i + 2 < args.size()) {
            selectStart = args[++i].toInt();
            selectLength = args[++i].toInt();
        } else if (arg == QLatin1String("--text-file") && i + 1 < args.size()) {
            QFile file(args[++i]);
            if (file.open(QIODevice::ReadOnly))
                text = QString::fromUtf8(file.readAll());
        }
    }

    QWidget window;
    window.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&window);
    QWidget* field = nullptr;
    auto reportText = [](const QString& value) { report("text " + value.toUtf8().toBase64()); };
    if (kind == QLatin1String("plain")) {
        auto* edit = new QPlainTextEdit(&window);
        edit->setPlainText(text);
        QTextCursor place = edit->textCursor();
        if (selectStart >= 0) {
            place.setPosition(selectStart);
            place.setPosition(selectStart + selectLength, QTextCursor::KeepAnchor);
        } else {
            place.setPosition(cursor >= 0 ? cursor : static_cast<int>(text.size()));
        }
        edit->setTextCursor(place);
        QObject::connect(
            edit, &QPlainTextEdit::textChanged, edit, [edit, reportText] { reportText(edit->toPlainText()); });
        field = edit;
    } else {
        auto* edit = new QLineEdit(&window);
        if (kind == QLatin1String("password"))
            edit->setEchoMode(QLineEdit::Password);
        if (maxLength >= 0)
            edit->setMaxLength(maxLength);
        edit->setText(text);
        if (selectStart >= 0)
            edit->setSelection(selectStart, selectLength);
        else
            edit->setCursorPosition(cursor >= 0 ? cursor : static_cast<int>(text.size()));
        QObject::connect(edit, &QLineEdit::textChanged, edit, reportText);
        field = edit;
    }
    field->setObjectName(QStringLiteral("field"));
    layout->addWidget(field);
    window.resize(480, 240);
    window.show();
    window.activateWindow();
    field->setFocus();
    report("shown " + QByteArray::number(static_cast<qulonglong>(window.winId())));

    QObject::connect(&app, &QApplication::focusChanged, &app, [field](QWidget*, QWidget* now) {
        if (now == field)
            report("active");
    });

    programpipe::CommandReader commands(app, [&](const QByteArray& command) {
        if (command == "focus") {
            window.raise();
            window.activateWindow();
            field->setFocus();
            report("focused");
        } else if (command == "clipboard") {
            report("clipboard " + QGuiApplication::clipboard()->text().toUtf8().toBase64());
        }
    });
    return app.exec();
}
