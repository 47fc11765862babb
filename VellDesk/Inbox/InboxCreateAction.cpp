/*
 * Draws a clickable tile with an icon, a title and a subtitle, built from child labels inside a
 * push button. The button's own text and icon stay unset, so size, accessible name and painting
 * are all supplied here. Sizes come from the layout, whose wrapped labels make the tile taller as
 * it gets narrower.
 */
#include "Inbox/InboxCreateAction.h"

#include "Design/DesignSystem.h"
#include "Design/FocusRing.h"
#include "Inbox/InboxText.h"
#include "Inbox/InboxWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace vell {

InboxCreateAction::InboxCreateAction(QString systemImage, const QColor& accent, QWidget* parent)
    : QPushButton(parent)
    , m_systemImage(std::move(systemImage))
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // The same 76 is the floor in both size hints and in heightForWidth; change them together.
    setMinimumHeight(76);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(design::space::m, design::space::m, design::space::m, design::space::m);
    layout->setSpacing(design::space::s);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(32, 32);
    m_icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(design::space::xxs);
    m_title = new QLabel(this);
    // Plain text shows characters such as "<" as typed instead of reading them as markup.
    m_title->setTextFormat(Qt::PlainText);
    design::setTextStyle(m_title, design::TextStyle::headline);
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    m_subtitle = new QLabel(this);
    m_subtitle->setTextFormat(Qt::PlainText);
    design::setTextStyle(m_subtitle, design::TextStyle::label);
    // The line wraps as far as it needs: the tile grows taller rather than
    // cutting it (Russian lines run long).
    m_subtitle->setWordWrap(true);
    design::setTextTone(m_subtitle, design::TextTone::secondary);
    texts->addWidget(m_subtitle);
    // Takes up spare height, so the texts stay at the top beside the icon.
    texts->addStretch(1);
    layout->addLayout(texts, 1);
    // Clicks on the labels pass through to the button underneath.
    for (QLabel* label : { m_icon, m_title, m_subtitle })
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Needs m_icon to exist, as it sets the label's pixmap.
    setAccent(accent);
}

void InboxCreateAction::setTexts(const QString& title, const QString& subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    // Screen readers would find no text on the button itself, since the words are in the labels.
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
}

void InboxCreateAction::setAccent(const QColor& accent)
{
    m_accent = accent;
    // The colour is baked into the pixmap, so a new accent needs a new one; the tile behind it is
    // repainted from m_accent.
    m_icon->setPixmap(tintedInboxIcon(m_systemImage, accent, 17));
    QPushButton::update();
}

QString InboxCreateAction::title() const
{
    return m_title->text();
}

QString InboxCreateAction::subtitle() const
{
    return m_subtitle->text();
}

QSize InboxCreateAction::sizeHint() const
{
    // Takes the larger value in each direction: a layout hint of 200 by 60 becomes 200 by 76.
    return layout() ? layout()->sizeHint().expandedTo(QSize(0, 76)) : QSize(160, 76);
}

// As narrow as its wrapped texts allow (a push button's own minimum is its
// whole preferred width, which would widen the panel past its pane).
QSize InboxCreateAction::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize().expandedTo(QSize(0, 76)) : QSize(120, 76);
}

bool InboxCreateAction::hasHeightForWidth() const
{
    return layout() && layout()->hasHeightForWidth();
}

int InboxCreateAction::heightForWidth(int width) const
{
    // A narrower tile wraps its texts onto more lines and so asks for more height.
    return layout() ? std::max(76, layout()->totalHeightForWidth(width)) : 76;
}

void InboxCreateAction::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The base class does not paint, so the stronger wash is what shows a press.
    paintInboxPanel(this, painter, QColor(), isDown() ? 0.10F : 0.05F);
    QPainterPath square;
    // The label is a direct child, so its geometry is already in the button's coordinates.
    // Children paint after their parent, which puts the icon on top of this square.
    const QRect iconRect = m_icon->geometry();
    square.addRoundedRect(QRectF(iconRect), 8, 8);
    const QColor tile = design::wash(m_accent, 0.12);
    painter.fillPath(square, tile);
    // Drawn last so that the panel and the square do not cover it.
    design::paintFocusRing(*this, painter);
}

} // namespace vell

#include "moc_InboxCreateAction.cpp"
