/*
 * Turns SVG resources into single-colour pixmaps, found by symbol name in a fixed table. Icons,
 * pixmaps and label pictures all end in render, which reuses one parsed drawing per file and
 * caches the tinted result by path, pixel size and colour. Icons choose their colour when drawn,
 * while labels carry their symbol's name, size and colour as dynamic properties that one shared
 * event filter reads to redraw them on a palette change. The function drawing stands apart: it
 * keeps the file's own colours and parses the file on each call.
 */
#include "UI/SymbolIcons.h"

#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QVariant>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace vell::symbols {

namespace {

// Symbol name and its drawing under ":/velldesk/symbols/".
struct Symbol {
    const char* name;
    const char* file;
};

// Names match exactly, case included. A new symbol needs an entry here and its drawing in the
// resources; the array's length follows from the entries.
constexpr std::array kSymbols {
    Symbol { "arrow.clockwise", "arrow.clockwise.svg" },
    Symbol { "arrow.up.right.square", "arrow.up.right.square.svg" },
    Symbol { "arrow.uturn.backward", "arrow.uturn.backward.svg" },
    Symbol { "book", "book.svg" },
    Symbol { "brain", "brain.svg" },
    Symbol { "bubble.left", "bubble.left.svg" },
    Symbol { "bubble.left.and.bubble.right", "bubble.left.and.bubble.right.svg" },
    Symbol { "building.2", "building.2.svg" },
    Symbol { "checklist", "checklist.svg" },
    Symbol { "checkmark", "checkmark.svg" },
    Symbol { "checkmark.circle.fill", "checkmark.circle.fill.svg" },
    Symbol { "checkmark.seal", "checkmark.seal.svg" },
    Symbol { "chevron.down", "chevron.down.svg" },
    Symbol { "chevron.right", "chevron.right.svg" },
    Symbol { "circle.dashed", "circle.dashed.svg" },
    Symbol { "clock", "clock.svg" },
    Symbol { "doc.badge.ellipsis", "doc.badge.ellipsis.svg" },
    Symbol { "doc.on.doc", "doc.on.doc.svg" },
    Symbol { "doc.questionmark", "doc.questionmark.svg" },
    Symbol { "doc.text", "doc.text.svg" },
    Symbol { "doc.text.magnifyingglass", "doc.text.magnifyingglass.svg" },
    Symbol { "ellipsis", "ellipsis.svg" },
    Symbol { "envelope", "envelope.svg" },
    Symbol { "exclamationmark.triangle", "exclamationmark.triangle.svg" },
    Symbol { "exclamationmark.triangle.fill", "exclamationmark.triangle.fill.svg" },
    Symbol { "folder", "folder.svg" },
    Symbol { "folder.badge.plus", "folder.badge.plus.svg" },
    Symbol { "gear", "gear.svg" },
    Symbol { "hourglass.circle", "hourglass.circle.svg" },
    Symbol { "info.circle", "info.circle.svg" },
    Symbol { "keyboard", "keyboard.svg" },
    Symbol { "link", "link.svg" },
    Symbol { "magnifyingglass", "magnifyingglass.svg" },
    Symbol { "mic", "mic.svg" },
    Symbol { "mic.badge.plus", "mic.badge.plus.svg" },
    Symbol { "mic.fill", "mic.fill.svg" },
    Symbol { "paintpalette", "paintpalette.svg" },
    Symbol { "paperplane.fill", "paperplane.fill.svg" },
    Symbol { "pause.circle", "pause.circle.svg" },
    Symbol { "pause.fill", "pause.fill.svg" },
    Symbol { "person", "person.svg" },
    Symbol { "person.badge.plus", "person.badge.plus.svg" },
    Symbol { "play.circle.fill", "play.circle.fill.svg" },
    Symbol { "play.fill", "play.fill.svg" },
    Symbol { "plus", "plus.svg" },
    Symbol { "point.3.connected.trianglepath.dotted", "point.3.connected.trianglepath.dotted.svg" },
    Symbol { "rectangle.stack", "rectangle.stack.svg" },
    Symbol { "sidebar.left", "sidebar.left.svg" },
    Symbol { "sparkles", "sparkles.svg" },
    Symbol { "speaker.slash", "speaker.slash.svg" },
    Symbol { "speaker.wave.2", "speaker.wave.2.svg" },
    Symbol { "speaker.wave.2.fill", "speaker.wave.2.fill.svg" },
    Symbol { "square.and.arrow.down", "square.and.arrow.down.svg" },
    Symbol { "square.and.arrow.up", "square.and.arrow.up.svg" },
    Symbol { "stop.circle.fill", "stop.circle.fill.svg" },
    Symbol { "stop.fill", "stop.fill.svg" },
    Symbol { "tag", "tag.svg" },
    Symbol { "text.alignleft", "text.alignleft.svg" },
    Symbol { "trash", "trash.svg" },
    Symbol { "trash.slash", "trash.slash.svg" },
    Symbol { "tray.full", "tray.full.svg" },
    Symbol { "waveform", "waveform.svg" },
    Symbol { "wifi.exclamationmark", "wifi.exclamationmark.svg" },
    Symbol { "xmark", "xmark.svg" },
    Symbol { "xmark.circle.fill", "xmark.circle.fill.svg" },
};

// The result points into the static table, so it stays valid for the whole run and is not the
// caller's to free.
const Symbol* find(const QString& name)
{
    for (const Symbol& symbol : kSymbols) {
        if (name == QLatin1String(symbol.name))
            return &symbol;
    }
    return nullptr;
}

// One parsed drawing per file; icons are drawn on the GUI thread only.
QSvgRenderer& rendererFor(const QString& path)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    // Indexing adds an empty pointer for a new path, filled just below. The reference returned is
    // to the renderer itself, not to the hash's slot, so it survives the hash growing.
    auto& renderer = renderers[path];
    if (!renderer)
        renderer = std::make_shared<QSvgRenderer>(path);
    return *renderer;
}

// Stretches the drawing to exactly `pixels` device pixels, without keeping its proportions. The
// cached pixmap has a device pixel ratio of 1; callers set the ratio on their own copy, which
// leaves the cached one as it is.
QPixmap render(const QString& path, const QColor& color, QSize pixels)
{
    if (pixels.isEmpty())
        return {};
    // The colour goes in with its alpha, so two opacities of one colour are separate entries:
    // opaque red at 48 pixels ends in "48x48:ffff0000".
    const QString key = QStringLiteral("vell-symbol:%1:%2x%3:%4")
                            .arg(path, QString::number(pixels.width()), QString::number(pixels.height()),
                                QString::number(color.rgba(), 16));
    QPixmap cached;
    // QPixmapCache drops entries to stay within its limit, so even a symbol drawn before can miss
    // and is then drawn again.
    if (QPixmapCache::find(key, &cached))
        return cached;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the tinting below keeps whatever alpha it
    // finds.
    image.fill(Qt::transparent);
    {
        // Scoped so that painting has ended before the image is moved into the pixmap.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        rendererFor(path).render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // Keep the drawing's coverage, in the one colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The colour's alpha is multiplied by the coverage: a half-covered pixel filled at alpha
        // 0.74 ends at 0.37.
        painter.fillRect(image.rect(), color);
    }
    cached = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, cached);
    return cached;
}

// Holds only a path and an optional colour and asks render for each size and mode, so there are no
// prepared pixmaps to go stale.
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString path, std::optional<QColor> color)
        : m_path(std::move(path))
        , m_color(color)
    {
    }

    QIconEngine* clone() const override { return new SymbolIconEngine(m_path, m_color); }
    QString key() const override { return QStringLiteral("VellSymbolIconEngine"); }
    // Vector drawings can be rendered at any size, so the size asked for is the size given.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    bool isNull() override { return false; }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        return render(m_path, colorFor(mode), size);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The rectangle is in logical units: 16 by 16 on a device of ratio 1.5 is rendered at 24
        // by 24 pixels and drawn back into 16 by 16.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap drawn = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, drawn);
    }

private:
    QColor colorFor(QIcon::Mode mode) const
    {
        // A fixed colour stays the same for all modes but Disabled, which scales its opacity:
        // alpha 0.5 becomes 0.2.
        if (m_color) {
            QColor color = *m_color;
            if (mode == QIcon::Disabled)
                color.setAlphaF(color.alphaF() * 0.4F);
            return color;
        }
        // Read on each draw, so an icon takes up a changed application palette the next time it is
        // painted. The new colour gives a new cache key, so an old pixmap is not reused.
        const QPalette palette = QGuiApplication::palette();
        switch (mode) {
        case QIcon::Disabled:
            return palette.color(QPalette::Disabled, QPalette::WindowText);
        case QIcon::Selected:
            return palette.color(QPalette::Active, QPalette::HighlightedText);
        case QIcon::Normal:
        case QIcon::Active:
            break;
        }
        return palette.color(QPalette::Active, QPalette::WindowText);
    }

    QString m_path;
    std::optional<QColor> m_color;
};

// Draws a label's symbol again when its palette changes.
class LabelSymbolRefresher final : public QObject {
public:
    using QObject::QObject;

    // The first call must come after the application object exists, since that becomes the owner.
    // One object can serve many labels because what to draw is kept on the label.
    static LabelSymbolRefresher& shared()
    {
        static auto* refresher = new LabelSymbolRefresher(QCoreApplication::instance());
        return *refresher;
    }

    // Works from the label's properties alone, so they must be written before this is called.
    static void draw(QLabel* label)
    {
        const QString name = label->property("vellSymbolName").toString();
        const int size = label->property("vellSymbolSize").toInt();
        const QVariant fixed = label->property("vellSymbolColor");
        // An invalid variant means no fixed colour; the label's current text colour is then used,
        // which is how a palette change reaches the symbol.
        const QColor color = fixed.isValid() ? fixed.value<QColor>() : label->palette().color(QPalette::WindowText);
        label->setPixmap(pixmap(name, color, size, label->devicePixelRatioF()));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange) {
            // The filter stays installed after a symbol is withdrawn, so a label without a
            // recorded name has to be left alone.
            if (auto* label = qobject_cast<QLabel*>(watched); label && label->property("vellSymbolName").isValid())
                draw(label);
        }
        // The base returns false, so the label still handles the event itself.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QStringList names()
{
    QStringList all;
    all.reserve(static_cast<qsizetype>(kSymbols.size()));
    for (const Symbol& symbol : kSymbols)
        all << QLatin1String(symbol.name);
    return all;
}

bool contains(const QString& name)
{
    return find(name) != nullptr;
}

// An empty result stands for an unknown name; icon and pixmap test for it and return a null
// object.
QString resourcePath(const QString& name)
{
    const Symbol* symbol = find(name);
    return symbol ? QStringLiteral(":/velldesk/symbols/") + QLatin1String(symbol->file) : QString();
}

QIcon icon(const QString& name)
{
    const QString path = resourcePath(name);
    // The QIcon takes ownership of the engine. Without a colour the engine picks one from the
    // application palette by mode.
    return path.isEmpty() ? QIcon() : QIcon(new SymbolIconEngine(path, std::nullopt));
}

QIcon icon(const QString& name, const QColor& color)
{
    const QString path = resourcePath(name);
    return path.isEmpty() ? QIcon() : QIcon(new SymbolIconEngine(path, color));
}

QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio)
{
    const QString path = resourcePath(name);
    if (path.isEmpty() || size <= 0)
        return {};
    // Rounded to whole pixels: size 18 at ratio 1.25 gives 22.5, which becomes 23. The lower bound
    // of 1 keeps a tiny size from yielding an empty image.
    const int pixels = qMax(1, static_cast<int>(std::lround(size * devicePixelRatio)));
    QPixmap drawn = render(path, color, QSize(pixels, pixels));
    // Makes the pixmap lay out at its logical size: 72 pixels at ratio 2 take up 36.
    drawn.setDevicePixelRatio(devicePixelRatio);
    return drawn;
}

QPixmap drawing(const QString& path, int side)
{
    QSvgRenderer renderer(path);
    // The application's ratio is the highest among its screens, so the result has enough pixels
    // for each of them. The application object must exist.
    const qreal ratio = std::max(qApp->devicePixelRatio(), qreal(1));
    QSize pixels = renderer.defaultSize();
    // A 200 by 100 drawing with side 50 at ratio 2 is fitted into 100 by 100, giving 100 by 50
    // pixels that show as 50 by 25.
    pixels.scale(QSize(side, side) * ratio, Qt::KeepAspectRatio);
    if (!renderer.isValid() || pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.render(&painter);
    }
    QPixmap drawn = QPixmap::fromImage(std::move(image));
    drawn.setDevicePixelRatio(ratio);
    return drawn;
}

void setLabelSymbol(QLabel* label, const QString& name, int size, std::optional<QColor> color)
{
    if (!contains(name)) {
        // An invalid variant removes the property, so the filter finds no name and a later palette
        // change does not bring the symbol back.
        label->setProperty("vellSymbolName", QVariant());
        label->clear();
        return;
    }
    const QVariant colorValue = color ? QVariant::fromValue(*color) : QVariant();
    // The same symbol drawn already stays: the label redraws it itself when
    // its palette changes, and drawing it again would only repaint it.
    const QPixmap shown = label->pixmap();
    // The ratio is compared too, so a call after the label moved to a screen of another density
    // draws it afresh. A null pixmap means the label was cleared in between and must be drawn
    // again.
    if (label->property("vellSymbolName") == name && label->property("vellSymbolSize") == size
        && label->property("vellSymbolColor") == colorValue && !shown.isNull()
        && shown.devicePixelRatio() == label->devicePixelRatioF())
        return;
    label->setProperty("vellSymbolName", name);
    label->setProperty("vellSymbolSize", size);
    label->setProperty("vellSymbolColor", colorValue);
    // The mark outlives a withdrawn symbol, as the filter does, so the filter is installed once
    // per label.
    if (!label->property("vellSymbolWatched").toBool()) {
        label->setProperty("vellSymbolWatched", true);
        label->installEventFilter(&LabelSymbolRefresher::shared());
    }
    LabelSymbolRefresher::draw(label);
}

} // namespace vell::symbols
