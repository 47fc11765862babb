// A window for the desktop agent's tests: it runs on X (QT_QPA_PLATFORM=xcb)
// with accessibility on, and reports on stdout.
//   --buttons <n>        push buttons "Button 0" ... "Button n-1" (default 3)
//   --field <text>       a line edit holding the text, focused at start
//   --password <text>    a password line edit holding the text
// Reports "shown <window id>", "clicked <n>" when a button is pressed and
// "text <base64>" whenever the field's text changes.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

namespace {

void report(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int buttons = 3;
    QString fieldText, passwordText;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--buttons"))
            buttons = args[++i].toInt();
        else if (args[i] == QLatin1String("--field"))
            fieldText = args[++i];
        else if (args[i] == QLatin1String("--password"))
            passwordText = args[++i];
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Agent window"));
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    field->setAccessibleName(QString());
    field->setText(fieldText);
    QObject::connect(
        field, &QLineEdit::textChanged, field, [](const QString& text) { report("text " + text.toUtf8().toBase64()); });
    layout->addWidget(field);
    auto* password = new QLineEdit(&window);
    password->setEchoMode(QLineEdit::Password);
    password->setText(passwordText);
    layout->addWidget(password);
    for (int i = 0; i < buttons; ++i) {
        auto* button = new QPushButton(QStringLiteral("Button %1").arg(i), &window);
        QObject::connect(button, &QPushButton::clicked, button, [i] { report("clicked " + QByteArray::number(i)); });
        layout->addWidget(button);
    }
    window.resize(480, 400);
    window.show();
    window.activateWindow();
    field->setFocus();
    report("shown " + QByteArray::number(static_cast<qulonglong>(window.winId())));
    return app.exec();
}
