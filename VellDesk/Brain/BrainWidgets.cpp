#include "Brain/BrainWidgets.h"

#include "Brain/BrainGraphLayout.h"
#include "Brain/BrainText.h"
#include "Design/ContentButton.h"
#include "Design/DesignSystem.h"
#include "UI/SymbolIcons.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace vell::brainui {

namespace {
QString cssColor(const QColor& color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(QString::number(color.red()), QString::number(color.green()), QString::number(color.blue()),
            QString::number(color.alphaF(), 'f', 3));
}
} // namespace

QFont font(double pointSize, QFont::Weight weight)
{
    QFont result = QApplication::font();
    result.setPointSizeF(pointSize);
    result.setWeight(weight);
    return result;
}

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

QLabel* label(const QString& text, const QFont& font, Tone tone, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    result->setTextFormat(Qt::PlainText);
    result->setFont(font);
    result->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(toneColor(tone))));
    return result;
}

QLabel* paragraph(const QString& text, const QFont& font, Tone tone)
{
    QLabel* result = label(text, font, tone);
    result->setWordWrap(true);
    return result;
}

QFrame* card(QBoxLayout*& layout, int padding, int radius, bool horizontal)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("brain-card"));
    QColor fill = design::textPrimary(QApplication::palette());
    fill.setAlphaF(0.05F);
    frame->setStyleSheet(QStringLiteral("QFrame#brain-card { background: %1; border-radius: %2px; }")
                             .arg(cssColor(fill), QString::number(radius)));
    layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(frame)) : new QVBoxLayout(frame);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(4);
    return frame;
}

QPushButton* plainButton(QWidget* content)
{
    auto* button = new ContentButton;
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 0; }"));
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    return button;
}

QLabel* badge(const QString& text)
{
    QLabel* result = label(text, font(11, QFont::Medium));
    QColor fill = toneColor(Tone::accent);
    fill.setAlphaF(0.1F);
    result->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; padding: 2px 4px;").arg(cssColor(fill)));
    return result;
}

QLabel* symbol(const QString& name, int size, Tone tone)
{
    auto* result = new QLabel;
    result->setObjectName(QStringLiteral("symbol-") + name);
    result->setProperty("symbol", name);
    result->setFixedWidth(size + 4);
    result->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(toneColor(tone))));
    // In the label's text colour, the tone its sheet gives it.
    symbols::setLabelSymbol(result, name, size);
    return result;
}

QLabel* pageTitle(const QString& text)
{
    QFont serif = font(22, QFont::DemiBold);
    serif.setStyleHint(QFont::Serif);
    serif.setFamilies({ QStringLiteral("Serif") });
    return label(text, serif);
}

QProgressBar* spinner(const QString& name)
{
    auto* bar = new QProgressBar;
    bar->setObjectName(name);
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
