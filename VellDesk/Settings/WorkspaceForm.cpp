/*
 * Builds the labels, the busy bar and the composite widgets that settings sections are put
 * together from. The label helpers share one base and differ in size, colour and first visibility;
 * the error line starts hidden and is then driven by showError. The picker and the disclosure
 * group signal clicks alone, so their state can be set from a model without an echo coming back.
 * Buttons are created without text and get it later through the setters, which can be called again
 * for another language.
 */
#include "Settings/WorkspaceForm.h"

#include "Shell/DesignSystem.h"
#include "Shell/VellComponents.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vell {

namespace workspaceform {

QLabel* text(QWidget* parent, int pointSize, const QString& objectName)
{
    auto* label = new QLabel(parent);
    // Without this QLabel guesses the format, and markup inside a message would be rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

QLabel* caption(QWidget* parent, const QString& objectName)
{
    QLabel* label = text(parent, 11, objectName);
    setColor(label, design::textTertiary(label->palette()));
    return label;
}

QLabel* errorLine(QWidget* parent, const QString& objectName)
{
    QLabel* label = text(parent, 11, objectName);
    setColor(label, design::red());
    label->hide();
    return label;
}

QProgressBar* spinner(QWidget* parent, const QString& objectName)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(objectName);
    // An equal minimum and maximum make the bar show a busy animation instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(48, 8);
    bar->hide();
    return bar;
}

void showError(QLabel* label, const std::optional<QString>& error)
{
    label->setText(error.value_or(QString()));
    // Visibility follows the presence of an error, not its text: an error holding an empty string
    // still shows the label.
    label->setVisible(error.has_value());
}

void setColor(QWidget* widget, const QColor& color)
{
    // Starting from the widget's own palette keeps its other roles; the three set here cover
    // labels, text and button captions alike.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

} // namespace workspaceform

WorkspaceSectionFrame::WorkspaceSectionFrame(const QString& headerObjectName, QWidget* parent)
    : QFrame(parent)
    , m_header(new VellSectionHeader(QString(), this))
    , m_body(new QVBoxLayout)
    , m_footer(workspaceform::caption(this))
{
    m_header->setObjectName(headerObjectName);
    // The last 6 characters, the length of "header", are cut off: "team-header" gives
    // "team-footer". The name passed in must therefore have at least 6 characters and should end
    // in that word.
    m_footer->setObjectName(headerObjectName.chopped(6) + QStringLiteral("footer"));
    m_footer->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(8);
    layout->addWidget(m_header);
    m_body->setSpacing(8);
    layout->addLayout(m_body);
    layout->addWidget(m_footer);
}

SegmentedPicker::SegmentedPicker(const QString& objectName, const QStringList& keys, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    setObjectName(objectName);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_group->setExclusive(true);
    for (int i = 0; i < keys.size(); ++i) {
        auto* button = new QPushButton(this);
        button->setCheckable(true);
        button->setObjectName(objectName + QLatin1Char('-') + keys[i]);
        // The option's index becomes the button's id, which is what activated, setCurrentIndex and
        // currentIndex exchange.
        m_group->addButton(button, i);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::activated);
}

void SegmentedPicker::setTitles(const QStringList& titles)
{
    for (int i = 0; i < titles.size(); ++i) {
        // Surplus titles are ignored, and buttons beyond the end of a shorter list keep their
        // text.
        if (QAbstractButton* b = m_group->button(i))
            b->setText(design::escapeMnemonic(titles[i]));
    }
}

void SegmentedPicker::setCurrentIndex(int index)
{
    // An index without a button leaves the selection as it was. Checking a button in code does not
    // raise idClicked, so activated stays silent.
    if (QAbstractButton* b = m_group->button(index))
        b->setChecked(true);
}

int SegmentedPicker::currentIndex() const
{
    // This is -1 until a button has been checked, as the constructor selects none.
    return m_group->checkedId();
}

QAbstractButton* SegmentedPicker::button(int index) const
{
    return m_group->button(index);
}

DisclosureGroup::DisclosureGroup(const QString& objectName, QWidget* parent)
    : QWidget(parent)
    , m_toggle(new QToolButton(this))
    , m_content(new QWidget(this))
    , m_contentLayout(new QVBoxLayout(m_content))
{
    setObjectName(objectName);
    m_toggle->setObjectName(objectName + QStringLiteral("-toggle"));
    m_toggle->setCheckable(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::RightArrow);
    m_toggle->setAutoRaise(true);
    QFont font = m_toggle->font();
    font.setPointSize(11);
    font.setWeight(QFont::DemiBold);
    m_toggle->setFont(font);
    m_contentLayout->setContentsMargins(0, 4, 0, 0);
    m_contentLayout->setSpacing(4);
    m_content->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toggle);
    layout->addWidget(m_content);
    // The clicked signal comes from user action and not from setChecked, so calling setExpanded in
    // code does not emit expansionChanged. The button has already toggled itself here; setExpanded
    // brings the arrow and the content into line.
    connect(m_toggle, &QToolButton::clicked, this, [this](bool checked) {
        setExpanded(checked);
        Q_EMIT expansionChanged(checked);
    });
}

void DisclosureGroup::setLabel(const QString& text)
{
    m_toggle->setText(design::escapeMnemonic(text));
}

void DisclosureGroup::setExpanded(bool expanded)
{
    m_toggle->setChecked(expanded);
    m_toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_content->setVisible(expanded);
}

bool DisclosureGroup::isExpanded() const
{
    return m_toggle->isChecked();
}

} // namespace vell
