#include "Screens/ScreenCheck.h"

#include "support/DrawnTexts.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>
#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>

namespace vell::test::screens {

namespace {

QString pathOf(const QWidget* widget, const QWidget* window)
{
    QStringList parts;
    for (const QWidget* at = widget; at && at != window; at = at->parentWidget()) {
        if (!at->objectName().isEmpty())
            parts.prepend(at->objectName());
    }
    const QString name = parts.isEmpty() ? QString() : parts.join(QLatin1Char('/'));
    return QStringLiteral("%1 [%2]").arg(
        name.isEmpty() ? QStringLiteral("(unnamed)") : name, QString::fromLatin1(widget->metaObject()->className()));
}

// What the user can see of it: shown, inside the window, not scrolled away.
bool onScreen(const QWidget* widget, const QWidget* window)
{
    return widget->isVisibleTo(window) && widget->width() > 1 && widget->height() > 1
        && !widget->visibleRegion().isEmpty();
}

// Inside a control Qt draws as one (a combo box's line edit, a spin box's
// buttons, a scroll bar, a tab bar's scroll buttons).
bool insideCompositeControl(const QWidget* widget)
{
    for (const QWidget* at = widget->parentWidget(); at; at = at->parentWidget()) {
        if (qobject_cast<const QComboBox*>(at) || qobject_cast<const QAbstractSpinBox*>(at)
            || qobject_cast<const QTabBar*>(at) || qobject_cast<const QScrollBar*>(at))
            return true;
        if (at->isWindow())
            break;
    }
    return false;
}

// Inside a view that scrolls it into view that way: the nearest scroll area
// whose viewport it runs past scrolls it there only with a scroll bar shown
// (a view whose scroll bar is always off, or hidden, cuts for good); one it
// fits inside passes the question on to the areas around it.
bool insideScrolledView(const QWidget* widget, const QWidget* window, Qt::Orientation orientation)
{
    for (const QWidget* at = widget; at && at != window; at = at->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(at->parentWidget());
        if (!area || area->viewport() != at)
            continue;
        const QRect inViewport(widget->mapTo(at, QPoint()), widget->size());
        const bool runsPast = orientation == Qt::Horizontal
            ? inViewport.left() < 0 || inViewport.right() >= at->width()
            : inViewport.top() < 0 || inViewport.bottom() >= at->height();
        if (!runsPast)
            continue;
        const QScrollBar* bar = orientation == Qt::Horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
        return bar && bar->isVisibleTo(area) && bar->maximum() > bar->minimum() && bar->width() > 2
            && bar->height() > 2;
    }
    return false;
}

// A text-bearing control that an ancestor's edge cuts (an ancestor too
// narrow for its children, a window smaller than its content) where nothing
// scrolls it into view.
void checkCut(const QWidget* widget, const QWidget* window, QStringList& faults)
{
    const QRect shown = widget->visibleRegion().boundingRect();
    const bool cutAcross = shown.width() + 2 < widget->width() && !insideScrolledView(widget, window, Qt::Horizontal);
    const bool cutDown = shown.height() + 2 < widget->height() && !insideScrolledView(widget, window, Qt::Vertical);
    if (cutAcross || cutDown)
        faults << QStringLiteral("%1: cut by the edge of what holds it (%2x%3 px of %4x%5 shown)")
                      .arg(pathOf(widget, window), QString::number(shown.width()), QString::number(shown.height()),
                          QString::number(widget->width()), QString::number(widget->height()));
}

// A page that fits its content to its width (a resizable scroll area that
// scrolls down) and still scrolls sideways: its content asks for more than
// the pane has, and whatever stands on the right is cut until the reader
// scrolls across. A strip meant to scroll across (a line of code) never
// scrolls down.
void checkSideways(const QWidget* widget, const QWidget* window, QStringList& faults)
{
    const auto* area = qobject_cast<const QScrollArea*>(widget);
    if (!area || !area->widgetResizable() || !area->widget()
        || area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        return;
    const QScrollBar* bar = area->horizontalScrollBar();
    if (!bar->isVisibleTo(area) || bar->maximum() <= bar->minimum())
        return;
    // What holds it wide: the innermost widget whose smallest width runs
    // past the pane (a scroll area inside is as wide as it asks).
    const int shown = area->viewport()->width();
    const QWidget* widest = area->widget();
    for (bool deeper = true; deeper && !qobject_cast<const QAbstractScrollArea*>(widest);) {
        deeper = false;
        for (const QWidget* child : widest->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const int needs = child->mapTo(area->widget(), QPoint()).x()
                + child->minimumSizeHint().expandedTo(child->minimumSize()).width();
            if (!child->isHidden() && needs > shown) {
                widest = child;
                deeper = true;
                break;
            }
        }
    }
    faults << QStringLiteral("%1: scrolls sideways (its content needs %2 px, it shows %3; %4 runs past)")
                  .arg(pathOf(widget, window), QString::number(area->widget()->width()), QString::number(shown),
                      pathOf(widest, window));
}

QString plainTextOf(const QLabel* label)
{
    const QString text = label->text();
    const bool rich
        = label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// A button's label as drawn: "&&" is one "&", a lone "&" is not drawn.
QString drawnButtonText(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        out += text.at(i);
    }
    return out;
}

bool isLarge(const QFont& font)
{
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
    return points >= 18.0 || (points >= 14.0 && font.weight() >= QFont::Bold);
}

// Whether some installed font draws the character (Qt falls back to any of them).
bool drawable(uint codePoint, const QFont& font)
{
    if (QFontMetrics(font).inFontUcs4(codePoint))
        return true;
    static std::unordered_map<uint, bool> cache;
    if (auto found = cache.find(codePoint); found != cache.end())
        return found->second;
    bool any = false;
    for (const QString& family : QFontDatabase::families()) {
        if (QRawFont::fromFont(QFont(family)).supportsCharacter(codePoint)) {
            any = true;
            break;
        }
    }
    cache.emplace(codePoint, any);
    return any;
}

void checkGlyphs(const QString& text, const QFont& font, const QString& where, QStringList& faults)
{
    for (const uint codePoint : text.toUcs4()) {
        if (codePoint < 0x80 || QChar::isSpace(codePoint) || QChar::category(codePoint) == QChar::Other_Format
            || QChar::category(codePoint) == QChar::Other_Control
            || QChar::category(codePoint) == QChar::Mark_NonSpacing)
            continue;
        if (!drawable(codePoint, font))
            faults << QStringLiteral("%1: no font draws U+%2 in \"%3\"")
                          .arg(where, QString::number(codePoint, 16).toUpper().rightJustified(4, QLatin1Char('0')),
                              text);
    }
}

void checkRaw(const QString& text, bool isButton, const QString& where, QStringList& faults)
{
    const QString reason = rawTextReason(text, isButton);
    if (!reason.isEmpty())
        faults << QStringLiteral("%1: %2: \"%3\"").arg(where, reason, text);
}

// The colour most of the area shows, and the one that stands out most from it.
std::optional<std::pair<QColor, QColor>> backgroundAndInk(const QImage& image, const QRect& area)
{
    const QRect bounded = area.intersected(image.rect());
    if (bounded.width() < 2 || bounded.height() < 2)
        return std::nullopt;
    QHash<QRgb, int> counts;
    for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = bounded.left(); x <= bounded.right(); ++x)
            ++counts[line[x] | 0xff000000U];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    QColor ink;
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrastRatio(QColor(background), QColor(it.key()));
        if (ratio > best) {
            best = ratio;
            ink = QColor(it.key());
        }
    }
    if (!ink.isValid())
        return std::nullopt;
    return std::pair { QColor(background), ink };
}

void checkContrast(
    const QWidget* widget, const QWidget* window, const QImage& image, const QString& where, QStringList& faults)
{
    if (!widget->isEnabled())
        return;
    const double scale = image.devicePixelRatio();
    const QRect local = widget->visibleRegion().boundingRect();
    // Less than a line of it in view (scrolled nearly away): what shows is
    // the edge of its glyphs, which says nothing of the colour it is drawn in.
    if (local != widget->rect() && local.height() < QFontMetrics(widget->font()).height())
        return;
    const QRect inWindow(widget->mapTo(window, local.topLeft()) * scale, local.size() * scale);
    const auto colours = backgroundAndInk(image, inWindow);
    if (!colours) {
        // A label scrolled mostly out of view may show only its blank margin.
        if (local != widget->rect())
            return;
        faults << QStringLiteral("%1: its text is not drawn (the same colour as behind it)").arg(where);
        return;
    }
    const double ratio = contrastRatio(colours->first, colours->second);
    const double needed = isLarge(widget->font()) ? 3.0 : 4.5;
    if (ratio < needed)
        faults << QStringLiteral("%1: contrast %2:1 (%3 on %4), below %5:1")
                      .arg(where, QString::number(ratio, 'f', 2), colours->second.name(), colours->first.name(),
                          QString::number(needed, 'f', 1));
}

// Labels that show a value exactly as the service sent it (a review pack's
// risk): their words are the service's, not a text table's.
bool showsValueAsSent(const QLabel* label)
{
    return label->objectName() == QStringLiteral("brain-pack-risk");
}

void checkLabel(const QLabel* label, const QWidget* window, const QImage& image, QStringList& faults)
{
    const QString text = plainTextOf(label).trimmed();
    if (text.isEmpty() || label->pixmap().isNull() == false)
        return;
    const QString where = pathOf(label, window);
    const QRect content
        = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const QFontMetrics metrics(label->font());
    if (label->wordWrap()) {
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height() + 1)
            faults << QStringLiteral("%1: wrapped text needs %2 px of height, has %3: \"%4\"")
                          .arg(where, QString::number(needed), QString::number(label->height()), text);
    } else {
        const QStringList lines = text.split(QLatin1Char('\n'));
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        if (widest > content.width() + 1)
            faults << QStringLiteral("%1: text needs %2 px of width, has %3: \"%4\"")
                          .arg(where, QString::number(widest), QString::number(content.width()), text);
        const int tall = metrics.height() * static_cast<int>(lines.size());
        if (tall > content.height() + 2)
            faults << QStringLiteral("%1: text needs %2 px of height, has %3: \"%4\"")
                          .arg(where, QString::number(tall), QString::number(content.height()), text);
    }
    checkGlyphs(text, label->font(), where, faults);
    if (!showsValueAsSent(label))
        checkRaw(text, false, where, faults);
    checkContrast(label, window, image, where, faults);
}

bool iconDraws(const QAbstractButton* button)
{
    const QIcon icon = button->icon();
    if (icon.isNull())
        return false;
    const QImage drawn = icon.pixmap(button->iconSize().isValid() ? button->iconSize() : QSize(16, 16)).toImage();
    if (drawn.isNull())
        return false;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (qAlpha(drawn.pixel(x, y)) > 0)
                return true;
    return false;
}

void checkButton(const QAbstractButton* button, const QWidget* window, const QImage& image, QStringList& faults)
{
    if (!qobject_cast<const QPushButton*>(button) && !qobject_cast<const QToolButton*>(button))
        return;
    const QString where = pathOf(button, window);
    const QString shown = drawnButtonText(button->text()).trimmed();
    const auto* tool = qobject_cast<const QToolButton*>(button);
    const bool textShown = !shown.isEmpty() && !(tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly);
    // A class of our own other than the design system's buttons draws itself
    // (the inbox's create tiles): only its texts are looked at.
    const QString className = QString::fromLatin1(button->metaObject()->className());
    const bool drawsItself
        = className.startsWith(QLatin1String("vell::")) && !className.startsWith(QLatin1String("vell::Vell"));
    // A button whose words are labels inside it (a menu entry with its
    // shortcut beside it): the labels are looked at as labels.
    const auto labels = button->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    const bool labelled = std::any_of(labels.begin(), labels.end(),
        [button](const QLabel* label) { return label->isVisibleTo(button) && !label->text().trimmed().isEmpty(); });
    if (shown.isEmpty() && labelled)
        return;
    if (!textShown && !drawsItself && !iconDraws(button) && !(tool && tool->arrowType() != Qt::NoArrow)) {
        faults << QStringLiteral("%1: a button with neither text nor an icon that draws").arg(where);
        return;
    }
    if (!textShown)
        return;
    // The label, the icon beside it and a little of the frame must fit
    // (the style's own minimum width says nothing about the text).
    const bool withIcon = !button->icon().isNull() && !(tool && tool->toolButtonStyle() == Qt::ToolButtonTextOnly);
    int widest = 0;
    for (const QString& line : shown.split(QLatin1Char('\n')))
        widest = std::max(widest, QFontMetrics(button->font()).horizontalAdvance(line));
    const int needed = widest + (withIcon ? button->iconSize().width() + 4 : 0) + 8;
    if (needed > button->width())
        faults << QStringLiteral("%1: its label needs %2 px of width, has %3: \"%4\"")
                      .arg(where, QString::number(needed), QString::number(button->width()), shown);
    checkGlyphs(shown, button->font(), where, faults);
    // A dialog's standard answer (a file dialog's "&Open") has Qt's own
    // text, whose "&" marks the key Alt goes with.
    const auto* box = qobject_cast<const QDialogButtonBox*>(button->parentWidget());
    const bool standard
        = box && box->standardButton(const_cast<QAbstractButton*>(button)) != QDialogButtonBox::NoButton;
    checkRaw(button->text(), !standard, where, faults);
    checkContrast(button, window, image, where, faults);
}

void checkField(const QLineEdit* field, const QWidget* window, QStringList& faults)
{
    const QString placeholder = field->placeholderText();
    if (placeholder.isEmpty() || !field->text().isEmpty())
        return;
    const QString where = pathOf(field, window);
    // The frame and the text margins take about 8 px.
    const int room = field->contentsRect().width() - 8;
    const int needed = QFontMetrics(field->font()).horizontalAdvance(placeholder);
    if (needed > room)
        faults << QStringLiteral("%1: placeholder needs %2 px of width, has %3: \"%4\"")
                      .arg(where, QString::number(needed), QString::number(room), placeholder);
    checkGlyphs(placeholder, field->font(), where, faults);
    checkRaw(placeholder, false, where, faults);
}

// An empty multi-line field shows its placeholder whole: wrapped to the
// field's width, its lines fit the height the field has.
void checkTextField(const QAbstractScrollArea* field, const QString& placeholder, bool empty, qreal documentMargin,
    const QWidget* window, QStringList& faults)
{
    if (placeholder.isEmpty() || !empty)
        return;
    const QString where = pathOf(field, window);
    const int margin = static_cast<int>(std::ceil(documentMargin));
    const QRect room = field->viewport()->rect().adjusted(margin, margin, -margin, -margin);
    const QFontMetrics metrics(field->font());
    const int lines = metrics.boundingRect(QRect(0, 0, room.width(), INT_MAX), Qt::TextWordWrap, placeholder).height()
        / metrics.lineSpacing();
    const int shown = room.height() / metrics.lineSpacing();
    if (lines > shown)
        faults << QStringLiteral("%1: placeholder needs %2 lines of %3 px, the field shows %4: \"%5\"")
                      .arg(where, QString::number(lines), QString::number(room.width()), QString::number(shown),
                          placeholder);
    checkGlyphs(placeholder, field->font(), where, faults);
    checkRaw(placeholder, false, where, faults);
}

// The layout in `root`'s tree that holds `widget` directly, if any.
QLayout* containingLayout(QLayout* root, const QWidget* widget)
{
    for (int i = 0; i < root->count(); ++i) {
        QLayoutItem* item = root->itemAt(i);
        if (item->widget() == widget)
            return root;
        if (QLayout* inner = item->layout()) {
            if (QLayout* found = containingLayout(inner, widget))
                return found;
        }
    }
    return nullptr;
}

// Two children a layout placed apart that cover each other; overlays (no
// layout, a stack, one cell of a grid) are meant to.
void checkOverlaps(const QWidget* parent, const QWidget* window, QStringList& faults)
{
    QLayout* layout = parent->layout();
    if (!layout || qobject_cast<const QStackedWidget*>(parent) || qobject_cast<const QAbstractScrollArea*>(parent))
        return;
    std::vector<std::pair<const QWidget*, QLayout*>> placed;
    for (const QObject* child : parent->children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (!widget || widget->isWindow() || !widget->isVisibleTo(window) || widget->width() <= 1
            || widget->height() <= 1)
            continue;
        QLayout* holder = containingLayout(layout, widget);
        if (!holder || qobject_cast<QStackedLayout*>(holder))
            continue;
        placed.emplace_back(widget, holder);
    }
    const auto cellOf = [](QGridLayout* grid, const QWidget* widget) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(widget), &row, &column, &rows, &columns);
        return QRect(column, row, std::max(columns, 1), std::max(rows, 1));
    };
    for (std::size_t i = 0; i < placed.size(); ++i) {
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            const auto& [a, aHolder] = placed[i];
            const auto& [b, bHolder] = placed[j];
            if (aHolder == bHolder) {
                if (auto* grid = qobject_cast<QGridLayout*>(aHolder);
                    grid && cellOf(grid, a).intersects(cellOf(grid, b)))
                    continue;
            }
            const QRect common = a->geometry().intersected(b->geometry());
            if (common.width() > 1 && common.height() > 1)
                faults << QStringLiteral("%1 and %2 overlap by %3x%4 px")
                              .arg(pathOf(a, window), pathOf(b, window), QString::number(common.width()),
                                  QString::number(common.height()));
        }
    }
}

// The colour most of the area shows besides the text's own ink: close
// shades count as one (a gradient's fill), and their mean is the colour.
std::optional<QColor> backgroundOf(const QImage& image, const QRect& area, const QColor& ink)
{
    const QRect bounded = area.intersected(image.rect());
    if (bounded.width() < 2 || bounded.height() < 2)
        return std::nullopt;
    struct Bucket {
        int count = 0;
        qint64 red = 0, green = 0, blue = 0;
    };
    QHash<int, Bucket> buckets;
    for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = bounded.left(); x <= bounded.right(); ++x) {
            const QRgb pixel = line[x];
            if (std::abs(qRed(pixel) - ink.red()) + std::abs(qGreen(pixel) - ink.green())
                    + std::abs(qBlue(pixel) - ink.blue())
                < 24)
                continue;
            Bucket& bucket = buckets[(qRed(pixel) >> 4) << 8 | (qGreen(pixel) >> 4) << 4 | (qBlue(pixel) >> 4)];
            ++bucket.count;
            bucket.red += qRed(pixel);
            bucket.green += qGreen(pixel);
            bucket.blue += qBlue(pixel);
        }
    }
    const Bucket* most = nullptr;
    for (const Bucket& bucket : buckets) {
        if (!most || bucket.count > most->count)
            most = &bucket;
    }
    if (!most)
        return std::nullopt;
    return QColor(static_cast<int>(most->red / most->count), static_cast<int>(most->green / most->count),
        static_cast<int>(most->blue / most->count));
}

QColor over(const QColor& ink, const QColor& background)
{
    const double a = ink.alphaF();
    return QColor::fromRgbF(static_cast<float>(ink.redF() * a + background.redF() * (1 - a)),
        static_cast<float>(ink.greenF() * a + background.greenF() * (1 - a)),
        static_cast<float>(ink.blueF() * a + background.blueF() * (1 - a)));
}

// Where a widget can be seen in the window: inside each of its ancestors, so
// that a text a scroll area's viewport clips is not taken for what is drawn
// over the part of the window below it.
QRect visibleInWindow(const QWidget* widget, const QWidget* window)
{
    QRect visible(widget->mapTo(window, QPoint()), widget->size());
    for (const QWidget* parent = widget->parentWidget(); parent && parent != window; parent = parent->parentWidget())
        visible &= QRect(parent->mapTo(window, QPoint()), parent->size());
    return visible & window->rect();
}

// Each run of text as drawn, whoever draws it: its pen against what is
// behind it, and whether it reads as a raw value. Labels and buttons are
// looked at on their own as well; this is what finds the texts an item
// view's delegate paints (a selected row, a status word in its colour).
void checkDrawnTexts(QWidget& window, const QImage& image, QStringList& faults)
{
    const std::vector<DrawnText> runs = drawnTexts(window, QWidget::DrawChildren);
    const double scale = image.devicePixelRatio();
    for (const DrawnText& run : runs) {
        if (!run.widget || !run.widget->isEnabled() || !run.widget->isVisibleTo(&window))
            continue;
        if (insideCompositeControl(run.widget) || qobject_cast<const QLineEdit*>(run.widget))
            continue;
        const QRect shown = run.place.intersected(visibleInWindow(run.widget, &window));
        if (shown.height() < run.place.height() / 2 || shown.width() < 2)
            continue;
        const QString where = pathOf(run.widget, &window);
        const auto* label = qobject_cast<const QLabel*>(run.widget);
        if (!label || !showsValueAsSent(label))
            checkRaw(run.text, false, where, faults);
        if (run.pen.alphaF() < 0.01)
            continue;
        // The pen's colour as drawn over what is behind it (the first guess
        // takes the pen as opaque to tell its ink from the background).
        const QRect inImage(shown.topLeft() * scale, shown.size() * scale);
        auto background = backgroundOf(image, inImage, run.pen);
        if (!background)
            continue;
        QColor ink = over(run.pen, *background);
        if (run.pen.alpha() < 255) {
            background = backgroundOf(image, inImage, ink);
            if (!background)
                continue;
            ink = over(run.pen, *background);
        }
        const double ratio = contrastRatio(ink, *background);
        const double needed = isLarge(run.font) ? 3.0 : 4.5;
        if (ratio < needed)
            faults << QStringLiteral("%1: \"%2\" drawn at contrast %3:1 (%4 on %5), below %6:1")
                          .arg(where, run.text.left(40), QString::number(ratio, 'f', 2), ink.name(), background->name(),
                              QString::number(needed, 'f', 1));
    }
}

// What a framed button leaves between its label and its edge at the least:
// a label that runs into the frame (a stock button squeezed by its layout, a
// segment without padding) reads as unfinished beside the design's buttons.
constexpr int kButtonPadding = 6;

// A button that draws a frame or a fill around its label (seen in the column
// through the label's middle, above and below the line) and leaves less than
// kButtonPadding between the label, with the icon before it, and that edge.
// The button is drawn alone on nothing, so what shows is what it paints
// itself; a plain text button (a ghost, a link) paints no box and is left be.
void checkButtonPadding(QAbstractButton* button, const QWidget* window, QStringList& faults)
{
    if (button->inherits("QCheckBox") || button->inherits("QRadioButton") || button->width() < 8
        || button->height() < 8)
        return;
    const std::vector<DrawnText> runs = drawnTexts(*button, {});
    QRect label;
    for (const DrawnText& run : runs)
        label |= run.place;
    label &= button->rect();
    if (label.width() < 2 || label.height() < 2)
        return;
    QImage drawn(button->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    button->render(&drawn, QPoint(), QRegion(), {});
    const auto painted
        = [&drawn](int x, int y) { return drawn.rect().contains(x, y) && qAlpha(drawn.pixel(x, y)) > 40; };
    const int middle = label.center().x();
    bool above = false;
    bool below = false;
    for (int y = 0; y < drawn.height(); ++y) {
        above = above || (y < label.top() - 2 && painted(middle, y));
        below = below || (y > label.bottom() + 2 && painted(middle, y));
    }
    if (!above || !below)
        return;
    const int row = label.center().y();
    int left = 0;
    while (left < drawn.width() && !painted(left, row))
        ++left;
    int right = drawn.width() - 1;
    while (right > 0 && !painted(right, row))
        --right;
    const auto* tool = qobject_cast<const QToolButton*>(button);
    const bool iconBeside = iconDraws(button)
        && !(tool
            && (tool->toolButtonStyle() == Qt::ToolButtonTextOnly
                || tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon));
    const int before = label.left() - left - (iconBeside ? button->iconSize().width() + 2 : 0);
    const int after = right - label.right();
    if (std::min(before, after) < kButtonPadding)
        faults << QStringLiteral("%1: its label runs within %2 px of its edge (a framed button leaves %3): \"%4\"")
                      .arg(pathOf(button, window), QString::number(std::max(0, std::min(before, after))),
                          QString::number(kButtonPadding), drawnButtonText(button->text()).trimmed());
}

// A closed combo box whose choice does not fit its field: the style cuts it
// with an ellipsis, and the reader never learns what is chosen.
void checkComboChoice(const QComboBox* combo, const QWidget* window, QStringList& faults)
{
    const QString text = combo->currentText();
    if (combo->isEditable() || text.isEmpty())
        return;
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.currentText = text;
    option.frame = combo->hasFrame();
    option.editable = false;
    const QRect field
        = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const int needed = QFontMetrics(combo->font()).horizontalAdvance(text);
    if (needed > field.width())
        faults << QStringLiteral("%1: its choice needs %2 px of width, has %3: \"%4\"")
                      .arg(pathOf(combo, window), QString::number(needed), QString::number(field.width()), text);
}

// A check box or a radio button whose unchecked mark cannot be told from
// what is around it: its edge needs 3:1 against the window.
void checkIndicator(const QAbstractButton* button, const QWidget* window, const QImage& image, QStringList& faults)
{
    if (!button->isEnabled() || button->isChecked()
        || !(button->inherits("QCheckBox") || button->inherits("QRadioButton")))
        return;
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect mark = button->style()->subElementRect(
        button->inherits("QCheckBox") ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option,
        button);
    if (mark.width() < 4 || mark.height() < 4)
        return;
    // A mark the edge of a scrolled view cuts is measured where it shows whole.
    if (!button->visibleRegion().boundingRect().contains(mark))
        return;
    const double scale = image.devicePixelRatio();
    const QRect around(
        button->mapTo(window, mark.topLeft() - QPoint(3, 3)) * scale, (mark.size() + QSize(6, 6)) * scale);
    const auto colours = backgroundAndInk(image, around);
    const double ratio = colours ? contrastRatio(colours->first, colours->second) : 1.0;
    if (ratio < 3.0)
        faults << QStringLiteral("%1: its mark's edge at contrast %2:1, below 3.0:1")
                      .arg(pathOf(button, window), QString::number(ratio, 'f', 2));
}

double luminance(const QColor& colour)
{
    const auto channel
        = [](double value) { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString rawTextReason(const QString& text, bool isButton)
{
    const QString trimmed = text.trimmed();
    static const QRegularExpression key(QStringLiteral(R"(^[a-z][a-zA-Z0-9]*(\.[a-z][a-zA-Z0-9]*)+$)"));
    static const QStringList notKeys { QStringLiteral("txt"), QStringLiteral("md"), QStringLiteral("m4a"),
        QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("pdf"), QStringLiteral("docx"),
        QStringLiteral("json"), QStringLiteral("com"), QStringLiteral("org"), QStringLiteral("net"),
        QStringLiteral("io"), QStringLiteral("ru"), QStringLiteral("example"), QStringLiteral("app") };
    if (key.match(trimmed).hasMatch() && !notKeys.contains(trimmed.section(QLatin1Char('.'), -1)))
        return QStringLiteral("a text table's key");
    static const QRegularExpression snake(QStringLiteral(R"(^[a-z]+(_[a-z0-9]+)+$)"));
    if (snake.match(trimmed).hasMatch())
        return QStringLiteral("a wire value");
    static const QStringList wireWords { QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high"),
        QStringLiteral("pending"), QStringLiteral("ready"), QStringLiteral("processing"), QStringLiteral("failed"),
        QStringLiteral("queued"), QStringLiteral("completed"), QStringLiteral("error"), QStringLiteral("null"),
        QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("undefined") };
    if (wireWords.contains(trimmed))
        return QStringLiteral("a wire value");
    // A date as the service writes it ("2026-12-17T22:32:03.799Z"), anywhere
    // in the text: dates are shown in the reader's own way.
    static const QRegularExpression isoDate(QStringLiteral(R"(\b\d{4}-\d{2}-\d{2}T\d{2}:\d{2})"));
    if (isoDate.match(trimmed).hasMatch())
        return QStringLiteral("a date as the service writes it");
    // The words a record's kind, source, state or status carry on the wire,
    // shown as they are (lower or upper case), alone or as a piece of a line
    // joined by " / " or " · " ("paste / ready", "PERSON", "open").
    static const QStringList recordWords { QStringLiteral("note"), QStringLiteral("article"), QStringLiteral("paste"),
        QStringLiteral("upload"), QStringLiteral("file"), QStringLiteral("fetching"), QStringLiteral("summarizing"),
        QStringLiteral("open"), QStringLiteral("done"), QStringLiteral("person"), QStringLiteral("topic"),
        QStringLiteral("project"), QStringLiteral("organization"), QStringLiteral("recording"), QStringLiteral("item"),
        QStringLiteral("active"), QStringLiteral("running"), QStringLiteral("succeeded"), QStringLiteral("connected"),
        QStringLiteral("disconnected"), QStringLiteral("archived"), QStringLiteral("transcript"),
        QStringLiteral("summary"), QStringLiteral("segment"), QStringLiteral("chunk") };
    static const QRegularExpression separators(QStringLiteral(R"(\s+[/·]\s+)"));
    for (const QString& piece : trimmed.split(separators, Qt::SkipEmptyParts)) {
        const QString word = piece.trimmed();
        const bool oneCase = word == word.toLower() || word == word.toUpper();
        if (oneCase && (recordWords.contains(word.toLower()) || wireWords.contains(word.toLower())))
            return QStringLiteral("a record's wire value");
        if (snake.match(word).hasMatch())
            return QStringLiteral("a wire value");
    }
    static const QStringList reasons { QStringLiteral("Not Found"), QStringLiteral("Bad Request"),
        QStringLiteral("Internal Server Error"), QStringLiteral("Service Unavailable"), QStringLiteral("Bad Gateway"),
        QStringLiteral("Gateway Timeout"), QStringLiteral("Method Not Allowed"), QStringLiteral("Too Many Requests"),
        QStringLiteral("Unprocessable Entity"), QStringLiteral("Payload Too Large") };
    for (const QString& reason : reasons)
        if (trimmed.contains(reason))
            return QStringLiteral("an HTTP reason");
    static const QStringList singleReasons { QStringLiteral("Unauthorized"), QStringLiteral("Forbidden"),
        QStringLiteral("Conflict"), QStringLiteral("Gone") };
    if (singleReasons.contains(trimmed))
        return QStringLiteral("an HTTP reason");
    static const QRegularExpression mnemonic(QStringLiteral("(^|[^&])&([^&]|$)"));
    if (isButton && mnemonic.match(text).hasMatch())
        return QStringLiteral("an \"&\" taken as a mnemonic");
    return {};
}

QStringList faultsOf(QWidget& window, const QImage& image)
{
    QStringList faults;
    const QList<QWidget*> all = window.findChildren<QWidget*>();
    std::vector<QWidget*> widgets { &window };
    widgets.insert(widgets.end(), all.begin(), all.end());
    for (QWidget* widget : widgets) {
        if (widget != &window && (widget->window() != &window || !onScreen(widget, &window)))
            continue;
        // Every look comes from the one application style sheet.
        if (!widget->styleSheet().isEmpty())
            faults << QStringLiteral("%1: a style sheet of its own").arg(pathOf(widget, &window));
        if (insideCompositeControl(widget))
            continue;
        checkSideways(widget, &window, faults);
        if (qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget)
            || qobject_cast<const QLineEdit*>(widget))
            checkCut(widget, &window, faults);
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            checkLabel(label, &window, image, faults);
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            checkButton(button, &window, image, faults);
        else if (const auto* field = qobject_cast<const QLineEdit*>(widget))
            checkField(field, &window, faults);
        else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
            checkTextField(plain, plain->placeholderText(), plain->document()->isEmpty(),
                plain->document()->documentMargin(), &window, faults);
        else if (const auto* rich = qobject_cast<const QTextEdit*>(widget))
            checkTextField(rich, rich->placeholderText(), rich->document()->isEmpty(),
                rich->document()->documentMargin(), &window, faults);
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            checkIndicator(button, &window, image, faults);
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            checkButtonPadding(button, &window, faults);
        if (const auto* combo = qobject_cast<const QComboBox*>(widget))
            checkComboChoice(combo, &window, faults);
        checkOverlaps(widget, &window, faults);
    }
    checkDrawnTexts(window, image, faults);
    faults.removeDuplicates();
    return faults;
}

} // namespace vell::test::screens
