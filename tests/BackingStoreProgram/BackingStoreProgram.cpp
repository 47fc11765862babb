// A window whose backing store is faulted in at its first expose, on a real
// X display (QT_QPA_PLATFORM=xcb), for the test of that first paint. Exits 0
// when the store had the window's size before the toolkit painted the window
// for its first expose and that paint left in the store what the window
// draws; otherwise says what went wrong on stderr and exits 1.
#include "Platform/BackingStorePrefault.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdio>

namespace {

// Installed before the fault-in's own watch, so it runs after it (a window's
// filters run last installed first) and before the toolkit's paint.
class FirstExposeProbe final : public QObject {
public:
    explicit FirstExposeProbe(QWidget& window)
        : m_window(window)
    {
        window.windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Expose || !m_window.windowHandle()->isExposed() || m_seen)
            return false;
        m_seen = true;
        m_sizedBeforePaint = m_window.backingStore()->size() == m_window.size();
        // The paint runs as this expose is handled: compared on the next turn.
        QTimer::singleShot(0, this, [this] { QCoreApplication::exit(compare()); });
        return false;
    }

private:
    int compare() const
    {
        if (!m_sizedBeforePaint) {
            std::fputs("the backing store was not sized before the first paint\n", stderr);
            return 1;
        }
        QPaintDevice* device = m_window.backingStore()->paintDevice();
        if (!device || device->devType() != QInternal::Image) {
            std::fputs("the backing store is not an image\n", stderr);
            return 1;
        }
        const QImage shown = static_cast<const QImage*>(device)->convertToFormat(QImage::Format_RGB32);
        const QImage drawn = m_window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (shown.size() != drawn.size() || shown != drawn) {
            std::fputs("the first paint left in the backing store something else than the window draws\n", stderr);
            return 1;
        }
        return 0;
    }

    QWidget& m_window;
    bool m_seen = false;
    bool m_sizedBeforePaint = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(640, 480);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(new QLabel(QStringLiteral("The first paint fills every pixel of the window."), &window));
    auto* band = new QWidget(&window);
    band->setAutoFillBackground(true);
    QPalette palette = band->palette();
    palette.setColor(QPalette::Window, QColor(0xe0, 0x80, 0x20));
    band->setPalette(palette);
    band->setMinimumHeight(120);
    column->addWidget(band);
    column->addWidget(new QPushButton(QStringLiteral("Continue"), &window));
    window.show();
    FirstExposeProbe probe(window);
    vell::BackingStorePrefault::start(&window);
    QTimer::singleShot(20000, &app, [] {
        std::fputs("no first expose within 20 s\n", stderr);
        QCoreApplication::exit(1);
    });
    return QApplication::exec();
}
