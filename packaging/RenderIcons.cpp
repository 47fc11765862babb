// velldesk-render-icons: renders the application icon's SVG into the PNG
// sizes of the hicolor theme, at build time.
//
//   velldesk-render-icons <icon.svg> <output folder> <size>...
//
// Writes <output folder>/<size>x<size>/velldesk.png for each size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

// Returns 2 for a bad command line or size and 1 when the SVG, a folder or a PNG fails. Sizes are
// handled one after another, so PNGs written before a bad size stay on disk.
int main(int argc, char** argv)
{
    // No display is needed to paint into an image.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen while this object is built, so the variable must be set before
    // it. A platform the caller has already set is kept.
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    // The program name counts as an argument: four means icon, folder and one size.
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: velldesk-render-icons <icon.svg> <output folder> <size>...\n");
        return 2;
    }
    QSvgRenderer renderer(arguments[1]);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "velldesk-render-icons: cannot read %s\n", qPrintable(arguments[1]));
        return 1;
    }
    const QDir output(arguments[2]);
    for (qsizetype i = 3; i < arguments.size(); ++i) {
        bool ok = false;
        const int size = arguments[i].toInt(&ok);
        // The upper bound limits one image to 4096 x 4096 x 4 bytes, 64 MiB.
        if (!ok || size <= 0 || size > 4096) {
            std::fprintf(stderr, "velldesk-render-icons: not a size: %s\n", qPrintable(arguments[i]));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The block ends the painter before the image is saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            renderer.render(&painter, QRectF(0, 0, size, size));
        }
        // Both markers take the same number: 48 gives "48x48".
        const QString folder = QStringLiteral("%1x%1").arg(size);
        if (!output.mkpath(folder)) {
            std::fprintf(stderr, "velldesk-render-icons: cannot create %s\n", qPrintable(output.filePath(folder)));
            return 1;
        }
        const QString path = output.filePath(folder + QStringLiteral("/velldesk.png"));
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "velldesk-render-icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
