#include "Design/VellTabBar.h"

#include "Design/DesignSystem.h"
#include "UI/StyleRole.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

namespace vell {

VellTabBar::VellTabBar(QList<Tab> tabs, QVariant selection, QWidget* parent)
    : QWidget(parent)
    , m_tabs(std::move(tabs))
    , m_selection(std::move(selection))
{
    auto* row = new QHBoxLayout(this);
    // Each tab keeps 9 px round its text (a margin of 5 clear of the focus
    // ring, a padding of 4): the bar's spacing and margins give that back,
    // so the texts stand 24 px apart and 20 px in as before, and the
    // underline as far from the bar's bottom edge.
    constexpr int kTabMargin = 5;
    constexpr int kTabPadding = 4;
    row->setSpacing(design::space::xl - 2 * (kTabMargin + kTabPadding));
    row->setContentsMargins(
        design::space::l - kTabMargin, 0, design::space::l - kTabMargin, design::space::s - kTabMargin);
    for (const Tab& tab : m_tabs) {
        auto* button = new QPushButton(design::escapeMnemonic(tab.first), this);
        button->setObjectName(identifierFor(tab.first));
        button->setFlat(true);
        design::setTextStyle(button, design::TextStyle::subheadline);
        button->setCursor(Qt::PointingHandCursor);
        const QVariant value = tab.second;
        connect(button, &QPushButton::clicked, this, [this, value] { setSelection(value); });
        row->addWidget(button);
        m_buttons << button;
    }
    row->addStretch(1);
    restyle();
}

QString VellTabBar::identifierFor(const QString& label)
{
    return QStringLiteral("tab-") + label.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

void VellTabBar::setSelection(const QVariant& value)
{
    if (m_selection == value)
        return;
    m_selection = value;
    restyle();
    Q_EMIT selectionChanged(value);
}

void VellTabBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        restyle();
}

void VellTabBar::restyle()
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        ui::setStyleRole(m_buttons.at(i), QStringLiteral("tab"));
        ui::setStyleState(m_buttons.at(i), "selected", m_tabs.at(i).second == m_selection);
    }
}

} // namespace vell

#include "moc_VellTabBar.cpp"
