/*
 * Builds a centred column of icon, title, description and a row of buttons, and restyles it when
 * the font, palette or style changes. The constructor creates the children first and then runs the
 * public setters, so initial values and later updates take the same path. The icon comes either
 * from a named symbol or from a QIcon, and setting one drops the other. Whether there is a
 * description is read back from the label's hidden state, not from a separate field.
 */
#include "UI/EmptyStateView.h"

#include "UI/StyleRole.h"
#include "UI/SymbolIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vell {

namespace {

QLabel* makeTextLabel(const char* objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The palette's text colour, faded the way secondary text is.
QPalette secondaryPalette(const QPalette& base)
{
    QPalette palette = base;
    QColor color = base.color(QPalette::WindowText);
    // The design's secondary text: 4.5:1 on the window in both looks.
    color.setAlphaF(0.74f);
    // Written to every colour group, so the labels keep this colour when inactive or disabled.
    palette.setColor(QPalette::WindowText, color);
    return palette;
}

} // namespace

EmptyStateView::EmptyStateView(
    const QString& title, const QString& iconName, const std::optional<QString>& description, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("content-unavailable"));
    auto* outer = new QVBoxLayout(this);
    // The style's default insets on all four edges; the stack sits in the middle.
    outer->addStretch(1);

    auto* stack = new QVBoxLayout;
    stack->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("content-unavailable-icon"));
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setContentsMargins(0, 0, 0, 2);
    stack->addWidget(m_icon, 0, Qt::AlignHCenter);

    m_title = makeTextLabel("content-unavailable-title", this);
    stack->addWidget(m_title);

    m_description = makeTextLabel("content-unavailable-description", this);
    stack->addWidget(m_description);

    m_actions = new QWidget(this);
    m_actions->setObjectName(QStringLiteral("content-unavailable-actions"));
    m_actionsLayout = new QHBoxLayout(m_actions);
    m_actionsLayout->setContentsMargins(0, 8, 0, 0);
    // With these two stretches the count starts at 2, so addAction puts the first button at index
    // 1 and the second at index 2.
    m_actionsLayout->addStretch(1);
    m_actionsLayout->addStretch(1);
    // Hidden until the first addAction, so an empty row and its top margin take no space.
    m_actions->hide();
    stack->addWidget(m_actions);

    outer->addLayout(stack);
    outer->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    setTitle(title);
    setIconName(iconName);
    setDescription(description);
    // Runs after setIconName: the palette it gives the icon label makes the symbol redraw in the
    // secondary colour.
    applyStyle();
}

QString EmptyStateView::title() const
{
    return m_title->text();
}

void EmptyStateView::setTitle(const QString& title)
{
    m_title->setText(title);
}

std::optional<QString> EmptyStateView::description() const
{
    // isHidden, not isVisible: before the view itself is shown no child is visible, yet its
    // description already counts.
    if (m_description->isHidden())
        return std::nullopt;
    return m_description->text();
}

void EmptyStateView::setDescription(const std::optional<QString>& description)
{
    m_description->setText(description.value_or(QString()));
    // An empty string still counts as a description: the label stays shown and description()
    // returns the empty text, not nullopt.
    m_description->setVisible(description.has_value());
}

void EmptyStateView::setIcon(const QIcon& icon)
{
    m_iconName.clear();
    // Withdraws any symbol recorded on the label; otherwise the next palette change would draw it
    // over the new icon.
    symbols::setLabelSymbol(m_icon, QString(), kIconSize);
    m_iconSource = icon;
    if (icon.isNull()) {
        m_icon->clear();
        m_icon->hide();
        return;
    }
    m_icon->setPixmap(icon.pixmap(kIconSize, kIconSize));
    m_icon->show();
}

void EmptyStateView::setIconName(const QString& iconName)
{
    if (!symbols::contains(iconName)) {
        setIcon(QIcon());
        return;
    }
    // Dropped so that applyStyle does not paint an earlier icon over the symbol.
    m_iconSource = QIcon();
    m_iconName = iconName;
    // Drawn in the label's (secondary) text colour, again on each palette change.
    symbols::setLabelSymbol(m_icon, iconName, kIconSize);
    m_icon->show();
}

QPushButton* EmptyStateView::addAction(const QString& text)
{
    auto* button = new QPushButton(text, m_actions);
    // Before the trailing stretch, so the row stays centred.
    m_actionsLayout->insertWidget(m_actionsLayout->count() - 1, button);
    m_actions->show();
    return button;
}

void EmptyStateView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::StyleChange) {
        // applyStyle changes the child labels and not this widget, so it does not set off this
        // handler again.
        applyStyle();
    }
}

void EmptyStateView::applyStyle()
{
    // The headline in the small title's type, the explanation in the
    // callout's and the secondary colour, like the icon: the application's
    // style sheet gives each its font.
    ui::setStyleState(m_title, ui::kTextStyleProperty, QStringLiteral("title3"));
    ui::setStyleState(m_description, ui::kTextStyleProperty, QStringLiteral("callout"));

    // Starts from the view's palette: the labels' own were set explicitly and would keep the old
    // colour after a theme change.
    const QPalette secondary = secondaryPalette(palette());
    m_description->setPalette(secondary);
    m_icon->setPalette(secondary);
    // Only a QIcon needs rendering again here; a named symbol redraws itself on the palette
    // change.
    if (!m_iconSource.isNull())
        m_icon->setPixmap(m_iconSource.pixmap(kIconSize, kIconSize, isEnabled() ? QIcon::Normal : QIcon::Disabled));
}

} // namespace vell
