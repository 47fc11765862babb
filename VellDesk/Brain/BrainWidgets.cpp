/*
 * Builds the labels, cards, buttons and spinner that pages put together, turning a Tone either
 * into a text tone for the design system or into a concrete QColor. The two card builders share
 * one dressing step and differ in the frame they hand to it; the reflowing one passes a QFrame
 * subclass that turns its box layout between row and column as it is resized. Builders that return
 * a layout through a reference parameter have already installed it on the returned widget, so the
 * caller only fills it. Apart from label, which takes an optional parent, they make widgets
 * without one, and the caller has to place them.
 */
#include "Brain/BrainWidgets.h"

#include "Brain/BrainGraphLayout.h"
#include "Brain/BrainText.h"
#include "Design/ContentButton.h"
#include "Design/DesignSystem.h"
#include "UI/StyleRole.h"
#include "UI/SymbolIcons.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace vell::brainui {

namespace {
// Accent leaves the switch to reach the last return, which also serves a value outside the
// enumeration.
design::TextTone textTone(Tone tone)
{
    switch (tone) {
    case Tone::primary:
        return design::TextTone::primary;
    case Tone::secondary:
        return design::TextTone::secondary;
    case Tone::tertiary:
        return design::TextTone::tertiary;
    case Tone::error:
        return design::TextTone::destructive;
    case Tone::accent:
        break;
    }
    return design::TextTone::accent;
}
} // namespace

// Without a widget the application palette decides. The error tone ignores both palettes, and the
// colour is a snapshot that does not follow a later palette change.
QColor toneColor(Tone tone, const QWidget* widget)
{
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    switch (tone) {
    case Tone::primary:
        return design::textPrimary(palette);
    case Tone::secondary:
        return design::textSecondary(palette);
    case Tone::tertiary:
        return design::textTertiary(palette);
    case Tone::error:
        return design::red();
    case Tone::accent:
        return brainAccent(palette);
    }
    return design::textPrimary(palette);
}

QLabel* label(const QString& text, design::TextStyle style, Tone tone, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    // QLabel guesses the format by default and would render markup found in the text; here
    // "<b>x</b>" appears letter for letter.
    result->setTextFormat(Qt::PlainText);
    design::setTextStyle(result, style);
    design::setTextTone(result, textTone(tone));
    return result;
}

QLabel* paragraph(const QString& text, design::TextStyle style, Tone tone)
{
    QLabel* result = label(text, style, tone);
    result->setWordWrap(true);
    return result;
}

QWidget* actionStrip(QHBoxLayout*& row, bool acting)
{
    auto* strip = new QWidget;
    row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(design::space::s);
    // The property is set in both states, the effect only while acting. Fading does not disable
    // anything: the caller still has to disable the buttons it adds.
    strip->setProperty("opacity", acting ? 0.5 : 1.0);
    if (acting) {
        auto* effect = new QGraphicsOpacityEffect(strip);
        effect->setOpacity(0.5);
        strip->setGraphicsEffect(effect);
    }
    return strip;
}

namespace {

QFrame* dressedCard(QFrame* frame, QBoxLayout*& layout, int padding, int radius, bool horizontal)
{
    frame->setObjectName(QStringLiteral("brain-card"));
    // The style sheet rounds the card by this radius (7, 8 or 10).
    ui::setStyleState(frame, "cornerRadius", radius);
    // The two layout classes have no common type for the conditional, so one branch is cast to the
    // base and the other converts to it.
    layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(frame)) : new QVBoxLayout(frame);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(design::space::xs);
    return frame;
}

} // namespace

QFrame* card(QBoxLayout*& layout, int padding, int radius, bool horizontal)
{
    return dressedCard(new QFrame, layout, padding, radius, horizontal);
}

namespace {

class ReflowingCard final : public QFrame {
public:
    QSize minimumSizeHint() const override
    {
        // Only the width is lowered, to what the stacked form needs. With the row's own minimum
        // the parent layout would not make the card narrow enough for resizeEvent to turn it into
        // a column.
        QSize least = QFrame::minimumSizeHint();
        if (auto* box = qobject_cast<QBoxLayout*>(layout()))
            least.setWidth(std::min(least.width(), stackedWidth(box)));
        return least;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QFrame::resizeEvent(event);
        auto* box = qobject_cast<QBoxLayout*>(layout());
        if (!box)
            return;
        // For items at least 200 and 120 wide, spacing 8 and margins of 12, a row needs 200 + 120
        // + 8 + 24 = 352 and a column 200 + 24 = 224: at 352 the card is a row, at 351 a column.
        const auto direction = width() >= besideWidth(box) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (box->direction() != direction)
            box->setDirection(direction);
    }

private:
    static int margins(const QBoxLayout* box)
    {
        const QMargins around = box->contentsMargins();
        return around.left() + around.right();
    }
    // The widest item alone: the texts above the buttons.
    static int stackedWidth(const QBoxLayout* box)
    {
        int widest = 0;
        for (int i = 0; i < box->count(); ++i)
            widest = std::max(widest, box->itemAt(i)->minimumSize().width());
        return widest + margins(box);
    }
    // Every item side by side, with the spacing between them.
    static int besideWidth(const QBoxLayout* box)
    {
        int sum = 0;
        int shown = 0;
        for (int i = 0; i < box->count(); ++i) {
            // Hidden widgets count as empty and add neither width nor gap. Spacers are empty too,
            // so the second branch adds their width without counting a gap for them.
            if (QLayoutItem* item = box->itemAt(i); !item->isEmpty()) {
                sum += item->minimumSize().width();
                ++shown;
            } else if (item->spacerItem()) {
                sum += item->spacerItem()->minimumSize().width();
            }
        }
        return sum + std::max(0, shown - 1) * std::max(0, box->spacing()) + margins(box);
    }
};

} // namespace

QFrame* reflowingCard(QBoxLayout*& layout, int padding, int radius)
{
    return dressedCard(new ReflowingCard, layout, padding, radius, true);
}

QPushButton* plainButton(QWidget* content)
{
    auto* button = new ContentButton;
    ui::setStyleRole(button, QStringLiteral("brain-plain-button"));
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // Without this the content would take the presses meant for the button. It covers the
    // content's children as well, so nothing inside can be clicked or selected.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    return button;
}

QLabel* badge(const QString& text)
{
    QLabel* result = label(text, design::TextStyle::captionStrong);
    ui::setStyleRole(result, QStringLiteral("brain-badge"));
    return result;
}

QLabel* symbol(const QString& name, int size, Tone tone)
{
    auto* result = new QLabel;
    result->setObjectName(QStringLiteral("symbol-") + name);
    result->setProperty("symbol", name);
    // Leaves four pixels beyond the symbol: a size of 16 gives a label 20 wide.
    result->setFixedWidth(size + 4);
    design::setTextTone(result, textTone(tone));
    // In the label's text colour, the tone the style sheet gives it.
    symbols::setLabelSymbol(result, name, size);
    return result;
}

QLabel* pageTitle(const QString& text)
{
    return label(text, design::TextStyle::title2);
}

QProgressBar* spinner(const QString& name)
{
    auto* bar = new QProgressBar;
    bar->setObjectName(name);
    // An equal minimum and maximum of zero puts QProgressBar into its busy state, with no
    // percentage to show.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(160);
    return bar;
}

bool isRetranslation(const QEvent* event)
{
    return event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange;
}

} // namespace vell::brainui
