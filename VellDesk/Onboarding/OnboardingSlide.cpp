/*
 * Gives a page its entrance and its shared building blocks. Content goes into entrance blocks, and
 * one number from 0 (away) to 1 (in place) drives each block's opacity and top margin together.
 * setActive moves that number to its new end for each block, while a block added later starts from
 * the value last aimed at. The texts come from the derived page's retranslate, which runs on
 * language and locale events.
 */
#include "Onboarding/OnboardingSlide.h"

#include "Core/AppSettings.h"
#include "Design/DesignSystem.h"
#include "Foundation/Text/LanguageManager.h"
#include "Onboarding/OnboardingMotion.h"
#include "Onboarding/OnboardingText.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace vell {

OnboardingSlide::OnboardingSlide(LanguageManager& language, AppSettings& appSettings, QWidget* parent)
    : QWidget(parent)
    , m_language(language)
    , m_appSettings(appSettings)
{
}

SupportedLanguage OnboardingSlide::language() const
{
    return m_language.current();
}

QString OnboardingSlide::text(const char* source) const
{
    return onboardingText(source);
}

QColor OnboardingSlide::accent() const
{
    return design::accentColor(design::currentAccent(m_appSettings), design::schemeOf(palette()), palette());
}

QVBoxLayout* OnboardingSlide::addEntranceBlock(QVBoxLayout* into, int shift, int delayMs)
{
    auto* frame = new QWidget(this);
    auto* layout = new QVBoxLayout(frame);
    auto* opacity = new QGraphicsOpacityEffect(frame);
    frame->setGraphicsEffect(opacity);
    into->addWidget(frame);
    m_blocks.push_back({ frame, layout, opacity, shift, delayMs });
    // The new block takes the page's present state at once, so on an inactive page it starts out
    // invisible and shifted down.
    applyBlock(m_blocks.back(), m_visible);
    return layout;
}

QVBoxLayout* OnboardingSlide::addCenteredColumn(int spacing)
{
    // This becomes the page's own layout, and a widget can have only one, so a page calls this
    // once at most.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(design::space::xl, 0, design::space::xl, 0);
    QVBoxLayout* column = addEntranceBlock(outer);
    column->setSpacing(spacing);
    column->addStretch(1);
    return column;
}

std::pair<QLabel*, QLabel*> OnboardingSlide::addHeader(
    QVBoxLayout* column, const QString& base, int spacing, int subtitleWidth)
{
    auto* header = new QVBoxLayout;
    header->setSpacing(spacing);
    auto* title = onboardingLabel(base + QStringLiteral("-title"), design::TextStyle::largeTitle, this);
    auto* subtitle = onboardingLabel(base + QStringLiteral("-subtitle"), design::TextStyle::body, this);
    subtitle->setWordWrap(true);
    subtitle->setAlignment(Qt::AlignHCenter);
    header->addWidget(title, 0, Qt::AlignHCenter);
    // A width of 0 leaves the subtitle unlimited.
    if (subtitleWidth > 0)
        subtitle->setMaximumWidth(subtitleWidth);
    addCentred(header, subtitle);
    column->addLayout(header);
    return { title, subtitle };
}

void OnboardingSlide::addCentred(QVBoxLayout* column, QWidget* widget)
{
    auto* centred = new QHBoxLayout;
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addStretch(1);
    // With 100 against 1 and 1 the widget takes nearly all the width until its maximum stops it. A
    // widget limited to 760 in a column of 1000 leaves about 120 on each side.
    centred->addWidget(widget, 100);
    centred->addStretch(1);
    column->addLayout(centred);
}

void OnboardingSlide::applyBlock(const Block& block, double visible)
{
    block.opacity->setOpacity(visible);
    // Fully shown, the block draws itself: an enabled effect would render
    // the whole block off screen at every paint inside it.
    block.opacity->setEnabled(visible < 1.0);
    // The two margins always add up to the shift, so the block keeps its size while its content
    // moves. A shift of 16 gives 16 and 0 when away, 8 and 8 halfway, 0 and 16 in place.
    const int down = static_cast<int>(std::lround(block.shift * (1.0 - visible)));
    block.layout->setContentsMargins(0, down, 0, block.shift - down);
}

void OnboardingSlide::setActive(bool active, bool animated)
{
    if (active == m_active)
        return;
    m_active = active;
    const double target = active ? 1.0 : 0.0;
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        const Block block = m_blocks[i];
        // Starts from what is shown now, so a page turned round midway doesn't jump: from 0.4
        // towards 0, half the progress gives 0.2.
        const double from = block.opacity->opacity();
        // Both branches use the same name for a block, which lets a new change take over from one
        // still running.
        const QByteArray name = "entrance-" + QByteArray::number(static_cast<int>(i));
        if (!animated) {
            // Stops a change still on its way, then lands where it ends.
            onboardingmotion::animate(block.frame, name.constData(), 0, 0, QEasingCurve::Linear,
                [this, block, target](double) { applyBlock(block, target); });
            continue;
        }
        onboardingmotion::animate(block.frame, name.constData(), block.delayMs, 450, QEasingCurve::OutCubic,
            [this, block, from, target](double progress) { applyBlock(block, from + (target - from) * progress); });
    }
    m_visible = target;
    activeChanged(active);
}

QLabel* onboardingLabel(const QString& name, design::TextStyle style, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    design::setTextStyle(label, style);
    return label;
}

void OnboardingSlide::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        retranslate();
}

} // namespace vell

#include "moc_OnboardingSlide.cpp"
