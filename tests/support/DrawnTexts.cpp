/*
 * Renders a widget into a paint device whose engine turns each non-blank text item into a
 * DrawnText and discards shapes and images. QPainter first reports state changes, which the engine
 * caches, then hands over text items, which are combined with that cached state. Device and engine
 * write into a vector owned by drawnTexts(), so it has to outlive both.
 */
#include "support/DrawnTexts.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <climits>

namespace vell::test {

namespace {

// A paint device that keeps every run of text painted on it and draws nothing.
class TextRecordingEngine final : public QPaintEngine {
public:
    explicit TextRecordingEngine(std::vector<DrawnText>& runs)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , m_runs(runs)
    {
    }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    // QPainter reports only what changed since the last call, so values whose flag is unset must
    // keep their cached state. Reading an unflagged field could overwrite a good one.
    void updateState(const QPaintEngineState& changed) override
    {
        if (changed.state() & QPaintEngine::DirtyPen)
            m_pen = changed.pen().color();
        if (changed.state() & QPaintEngine::DirtyTransform)
            m_transform = changed.transform();
        if (changed.state() & QPaintEngine::DirtyOpacity)
            m_opacity = changed.opacity();
    }
    // The empty overrides matter: base class versions of several of these fall back on other
    // drawing calls.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override { }
    void drawPath(const QPainterPath&) override { }
    void drawRects(const QRectF*, int) override { }
    void drawRects(const QRect*, int) override { }
    void drawLines(const QLineF*, int) override { }
    void drawLines(const QLine*, int) override { }
    void drawEllipse(const QRectF&) override { }
    void drawEllipse(const QRect&) override { }
    void drawPoints(const QPointF*, int) override { }
    void drawPoints(const QPoint*, int) override { }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override { }
    void drawTextItem(const QPointF& at, const QTextItem& item) override
    {
        const QString text = item.text().trimmed();
        if (text.isEmpty())
            return;
        const QFontMetricsF metrics(item.font());
        // `at` lies on the baseline, so the top is one ascent higher. At (10, 20) with ascent 12,
        // descent 3 and width 40 this gives x 10, y 8, 40 by 15. The width is that of the
        // untrimmed item.
        const QRectF local(at.x(), at.y() - metrics.ascent(), item.width(), metrics.ascent() + metrics.descent());
        QColor pen = m_pen;
        // Folds painter opacity into the colour: alpha 0.5 under opacity 0.5 is recorded as 0.25.
        pen.setAlphaF(static_cast<float>(pen.alphaF() * m_opacity));
        const QPaintDevice* device = painter() ? painter()->device() : nullptr;
        // The devType() check is what makes the downcast valid; for other devices the run carries
        // a null widget.
        const QWidget* widget
            = device && device->devType() == QInternal::Widget ? static_cast<const QWidget*>(device) : nullptr;
        m_runs.push_back({ text, pen, item.font(), m_transform.mapRect(local).toAlignedRect(), widget });
    }

private:
    std::vector<DrawnText>& m_runs;
    QColor m_pen;
    QTransform m_transform;
    double m_opacity = 1.0;
};

class TextRecordingDevice final : public QPaintDevice {
public:
    TextRecordingDevice(QSize size, std::vector<DrawnText>& runs)
        : m_size(size)
        , m_engine(runs)
    {
    }
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        // The ratio in Qt's fixed-point form, which has to agree with the plain ratio of 1 above.
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        // 254 / 960 is 25.4 mm per inch over 96 dpi, in integers: 960 px give 254 mm.
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        }
        return 0;
    }

private:
    QSize m_size;
    mutable TextRecordingEngine m_engine;
};

} // namespace

std::vector<DrawnText> drawnTexts(QWidget& widget, QWidget::RenderFlags flags)
{
    std::vector<DrawnText> runs;
    TextRecordingDevice device(widget.size(), runs);
    // A zero offset and an empty region render the whole widget from its own origin, so recorded
    // places are in its coordinates.
    widget.render(&device, QPoint(), QRegion(), flags);
    return runs;
}

} // namespace vell::test
