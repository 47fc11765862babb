// The reference of the start-up figures: a bare Qt widgets application that
// shows one empty 1200x800 main window and waits, as little as a Qt window
// can be.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(1200, 800);
    window.show();
    return QApplication::exec();
}
