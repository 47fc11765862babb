/*
 * Builds the parts from which settings pages are made: a scrolling page, framed sections, rows on
 * a shared label and value grid, and the pickers, editors and buttons placed in them. A page
 * stacks sections, a section stacks rows, and a section replays its stored wording steps when the
 * language changes. Controls with options identify a choice by its value, so labels can be
 * replaced without losing the selection. Setting a picker or text block from code does not emit
 * its choice or edit signal, which lets a view refresh controls from its model without a feedback
 * loop.
 */
#include "Settings/SettingsForm.h"

#include "Design/DesignSystem.h"
#include "Design/DownScrollArea.h"
#include "Design/VellComponents.h"
#include "Design/WheelFocusGuard.h"
#include "Foundation/Text/LanguageManager.h"
#include "UI/LayoutClearing.h"
#include "UI/StyleRole.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace vell::settingsform {

// Runs the step at once, so the text is in place as soon as the row is built, then keeps it to be
// run again in the order added. Whatever a step captures must live as long as this object may
// still apply it.
void Wording::add(std::function<void()> step)
{
    step();
    m_steps.push_back(std::move(step));
}

void Wording::apply() const
{
    for (const std::function<void()>& step : m_steps)
        step();
}

SettingsSection::SettingsSection(QWidget* header, QWidget* parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(design::space::l, design::space::m, design::space::l, design::space::m);
    layout->setSpacing(design::space::s);
    if (header) {
        header->setParent(this);
        layout->addWidget(header);
    }
    // Rows get a layout of their own inside the outer one, so a footer appended to the outer
    // layout stays below rows that are added later.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(design::space::s);
    layout->addLayout(m_rows);
}

void SettingsSection::addRow(QWidget* row)
{
    row->setParent(this);
    m_rows->addWidget(row);
}

void SettingsSection::addWording(std::function<void()> step)
{
    m_wording.add(std::move(step));
}

void SettingsSection::retranslate()
{
    m_wording.apply();
}

void SettingsSection::changeEvent(QEvent* event)
{
    // The base class sees the event first; a language change then reruns the wording steps of this
    // section.
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// Creates the footer on the first call and reuses it afterwards, so repeated calls change the text
// rather than stack labels. The cast relies on the constructor having installed a QVBoxLayout.
QLabel* SettingsSection::setFooter(const QString& text)
{
    if (!m_footer) {
        m_footer = caption(text, this);
        static_cast<QVBoxLayout*>(layout())->addWidget(m_footer);
    }
    m_footer->setText(text);
    return m_footer;
}

// The word becomes part of the object name: "telegram" gives "settings-telegram-header". With an
// empty word the header stays unnamed.
QLabel* sectionHeader(const QString& title, const QString& word, QWidget* parent)
{
    auto* header = new VellSectionHeader(title, parent);
    if (!word.isEmpty())
        header->setObjectName(QStringLiteral("settings-") + word + QStringLiteral("-header"));
    return header;
}

QLabel* caption(const QString& text, QWidget* parent, const QString& name)
{
    QLabel* label = plainLabel(text, parent, name);
    label->setWordWrap(true);
    design::setTextStyle(label, design::TextStyle::caption);
    design::setTextTone(label, design::TextTone::tertiary);
    return label;
}

// The line starts hidden and so takes no room in its layout until setErrorText gives it a text; an
// empty text hides it again.
QLabel* errorLine(const QString& name, QWidget* parent)
{
    QLabel* line = plainLabel({}, parent, name);
    line->setWordWrap(true);
    design::setTextTone(line, design::TextTone::destructive);
    line->setVisible(false);
    return line;
}

void setErrorText(QLabel* line, const QString& text)
{
    line->setText(text);
    line->setVisible(!text.isEmpty());
}

QCheckBox* labelledToggle(const QString& label, const QString& name, QWidget* parent)
{
    auto* toggle = new QCheckBox(label, parent);
    toggle->setObjectName(name);
    return toggle;
}

// Either out pointer may be null when the caller has no need of that widget. The caption's left
// margin indents it beneath the box's label rather than beneath the tick box.
QWidget* twoLineToggle(const QString& title, const QString& captionText, const QString& name, QWidget* parent,
    QCheckBox** toggle, QLabel** captionLine)
{
    auto* row = new QWidget(parent);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(design::space::xxs);
    QCheckBox* box = labelledToggle(title, name, row);
    layout->addWidget(box);
    QLabel* line = caption(captionText, row);
    design::setTextTone(line, design::TextTone::secondary);
    line->setContentsMargins(design::space::xl, 0, 0, 0);
    layout->addWidget(line);
    if (toggle)
        *toggle = box;
    if (captionLine)
        *captionLine = line;
    return row;
}

namespace {

// A menu picker at the pickers' one width: a choice longer than that shows
// its start and "…", with the whole choice as the picker's tooltip.
class ElidingPicker final : public QComboBox {
public:
    using QComboBox::QComboBox;

    // Fitted to its choices, it is the pickers' one width, or as wide as
    // its field needs to show the widest whole.
    QSize sizeHint() const override
    {
        QSize size = QComboBox::sizeHint();
        if (sizeAdjustPolicy() != AdjustToContents)
            return size;
        size.setWidth(std::max(size.width(), kPickerWidth));
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // The style is asked how much of the trial width remains for text once the frame and arrow
        // are taken off.
        option.rect = QRect(QPoint(), size);
        const int field
            = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width();
        int widest = 0;
        for (int i = 0; i < count(); ++i)
            widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(i)));
        // Only the shortfall is added. With a trial width of 200, a field of 170 and a widest
        // choice of 190, the hint becomes 220; if the widest is 150, it stays 200.
        size.rwidth() += std::max(0, widest - field);
        return size;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        // The frame is already drawn, so only the label drawn next gets the shortened text. The
        // picker's real item text stays whole for the tooltip and for lookups.
        option.currentText = shownText(option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }

    bool event(QEvent* event) override
    {
        // The tooltip appears only when eliding really changed the text; otherwise the event goes
        // to the base class and its usual tooltip handling.
        if (event->type() == QEvent::ToolTip) {
            QStyleOptionComboBox option;
            initStyleOption(&option);
            if (shownText(option) != option.currentText) {
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), option.currentText, this);
                return true;
            }
        }
        return QComboBox::event(event);
    }

private:
    QString shownText(const QStyleOptionComboBox& option) const
    {
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        return fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
    }
};

} // namespace

QComboBox* menuPicker(const StringOptions& options, const QString& name, QWidget* parent)
{
    auto* picker = new ElidingPicker(parent);
    setOptions(picker, options);
    picker->setObjectName(name);
    return picker;
}

// Replaces the choices while keeping the selection by value, not by row, so a reordered list keeps
// the same choice. If the old value is no longer offered, the picker ends with no choice instead
// of the first row, which Qt selects by itself while filling an empty box.
void setOptions(QComboBox* picker, const StringOptions& options)
{
    const QString kept = selectedValue(picker);
    // Clearing and refilling move the current index several times; blocked signals keep listeners
    // from taking those steps for user choices.
    const QSignalBlocker blocker(picker);
    picker->clear();
    for (const StringOption& option : options)
        picker->addItem(option.label, option.value);
    selectValue(picker, kept);
}

// Renames rows in place, matching them by value, so the selection and row order stay as they are.
// Options the picker does not hold are skipped, not added.
void setOptionLabels(QComboBox* picker, const StringOptions& options)
{
    for (const StringOption& option : options) {
        const int row = picker->findData(option.value);
        if (row >= 0 && picker->itemText(row) != option.label)
            picker->setItemText(row, option.label);
    }
}

// Selects without signalling. An unknown value makes findData return -1, which clears the
// selection.
void selectValue(QComboBox* picker, const QString& value)
{
    const QSignalBlocker blocker(picker);
    picker->setCurrentIndex(picker->findData(value));
}

// An empty result stands for no selection, but an option whose value is empty reads the same.
QString selectedValue(const QComboBox* picker)
{
    return picker->currentIndex() < 0 ? QString() : picker->currentData().toString();
}

namespace {

// A label's "&" is a character, not a mnemonic marker.
QString segmentText(const QString& label)
{
    // Qt draws a doubled ampersand as one, so "Q&A" is stored as "Q&&A" and shown as "Q&A".
    return QString(label).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

SegmentedPicker::SegmentedPicker(StringOptions options, const QString& name, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_group(new QButtonGroup(this))
{
    setObjectName(name);
    m_group->setExclusive(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const StringOption& option : m_options) {
        auto* button = new QToolButton(this);
        button->setText(segmentText(option.label));
        button->setCheckable(true);
        button->setAutoRaise(false);
        // A segment is its label: drawn as text, never as an absent icon.
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        design::setTextStyle(button, design::controlTextStyle);
        ui::setStyleRole(button, QStringLiteral("segment"));
        button->setObjectName(name + QLatin1Char('-') + option.value);
        // The value travels with the button as a property, which is what value() and button()
        // read; the visible label plays no part in finding a segment.
        button->setProperty("optionValue", option.value);
        m_group->addButton(button);
        layout->addWidget(button);
        // Toggled rather than clicked: a screen reader's toggle action checks
        // the button without a click, and must choose the option just the same.
        connect(button, &QToolButton::toggled, this, [this, value = option.value](bool checked) {
            // Changing segments toggles two buttons, and the one being switched off is ignored
            // here, so a choice is announced once. The flag silences changes made by setValue.
            if (checked && !m_settingValue)
                Q_EMIT activated(value);
        });
    }
    layout->addStretch(1);
}

// Chooses a segment without emitting activated; a value that matches no segment leaves none
// checked. The rollback object restores the flag on both ways out, including the early return.
void SegmentedPicker::setValue(const QString& value)
{
    const QScopedValueRollback settingValue(m_settingValue, true);
    QAbstractButton* target = button(value);
    if (target) {
        target->setChecked(true);
        return;
    }
    // An exclusive group never unchecks its last button by itself.
    m_group->setExclusive(false);
    for (QAbstractButton* each : m_group->buttons())
        each->setChecked(false);
    m_group->setExclusive(true);
}

QString SegmentedPicker::value() const
{
    QAbstractButton* checked = m_group->checkedButton();
    return checked ? checked->property("optionValue").toString() : QString();
}

QAbstractButton* SegmentedPicker::button(const QString& value) const
{
    for (QAbstractButton* each : m_group->buttons()) {
        if (each->property("optionValue").toString() == value)
            return each;
    }
    return nullptr;
}

// Changes wording only: it neither adds nor removes segments, and values unknown to this picker
// are skipped. The stored options and the buttons are updated together so that they keep agreeing.
void SegmentedPicker::setLabels(const StringOptions& options)
{
    for (const StringOption& option : options) {
        auto kept = std::find_if(m_options.begin(), m_options.end(),
            [&option](const StringOption& each) { return each.value == option.value; });
        QAbstractButton* segment = button(option.value);
        if (kept == m_options.end() || !segment)
            continue;
        kept->label = option.label;
        segment->setText(segmentText(option.label));
    }
}

QLineEdit* roundedField(const QString& placeholder, const QString& name, QWidget* parent)
{
    auto* field = new VellTextField(parent);
    field->setPlaceholderText(placeholder);
    field->setObjectName(name);
    return field;
}

QLineEdit* secureField(const QString& placeholder, const QString& name, QWidget* parent)
{
    QLineEdit* field = roundedField(placeholder, name, parent);
    field->setEchoMode(QLineEdit::Password);
    // No input method may keep what is typed here.
    field->setAttribute(Qt::WA_InputMethodEnabled, false);
    return field;
}

// The kind decides the look and the height: a code editor is at least 76 pixels high and may grow,
// while the other kind is fixed at 60. Both get a heading above and an example caption below,
// which setExample hides while it is empty.
TextEditorBlock::TextEditorBlock(
    Kind kind, const QString& title, const QString& name, QWidget* parent, const QString& exampleCaption)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(design::space::xs);
    QLabel* heading = plainLabel(title, this);
    m_heading = heading;
    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(name);
    // Tab goes on to the next control, as in any form.
    m_editor->setTabChangesFocus(true);
    if (kind == Kind::code) {
        design::setTextStyle(heading, design::TextStyle::captionStrong);
        design::setTextStyle(m_editor, design::TextStyle::mono);
        m_editor->setMinimumHeight(76);
        ui::setStyleRole(m_editor, QStringLiteral("code-editor"));
    } else {
        design::setTextStyle(heading, design::TextStyle::label);
        design::setTextTone(heading, design::TextTone::secondary);
        design::setTextStyle(m_editor, design::TextStyle::body);
        m_editor->setFixedHeight(60);
        ui::setStyleRole(m_editor, QStringLiteral("prompt-editor"));
    }
    layout->addWidget(heading);
    layout->addWidget(m_editor);
    m_example = caption({}, this);
    layout->addWidget(m_example);
    setExample(exampleCaption);
    // The flag separates edits from replacements: a change made through setText is not reported as
    // edited, so a model that writes its text back does not hear its own update.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingText)
            Q_EMIT edited(m_editor->toPlainText());
    });
}

void TextEditorBlock::setExample(const QString& text)
{
    m_example->setText(text);
    m_example->setVisible(!text.isEmpty());
}

QString TextEditorBlock::text() const
{
    return m_editor->toPlainText();
}

// Setting equal text does nothing, because setPlainText would reset the cursor and the undo
// history while someone is typing. The flag needs to cover just this call, as textChanged is
// emitted before it returns.
void TextEditorBlock::setText(const QString& text)
{
    if (m_editor->toPlainText() == text)
        return;
    m_settingText = true;
    m_editor->setPlainText(text);
    m_settingText = false;
}

// The label is made without a parent; the overload called here gives it to the row.
QWidget* labelledRow(const QString& label, QWidget* content, QWidget* parent)
{
    QLabel* name = plainLabel(label, nullptr);
    design::setTextStyle(name, design::TextStyle::body);
    return labelledRow(name, content, parent);
}

namespace {

// The widest word of a label: what it cannot wrap.
int widestWord(const QLabel* label)
{
    const QFontMetrics metrics(label->font());
    int widest = 0;
    // Splitting at runs of whitespace leaves the parts that word wrapping keeps whole. An empty
    // label gives a width of 0.
    for (const QString& word : label->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return widest;
}

// A label and its content side by side, or the label above its content
// where beside it the label would be cut inside a word (a wide choice of
// buttons in the smallest window).
class LabelledRow final : public QWidget {
public:
    LabelledRow(QLabel* title, QWidget* content, QWidget* parent)
        : QWidget(parent)
        , m_title(title)
        , m_content(content)
    {
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        fit();
    }
    bool event(QEvent* event) override
    {
        // A new text or font of the label, or a new content size, asks for
        // a layout first.
        if (event->type() == QEvent::LayoutRequest)
            fit();
        return QWidget::event(event);
    }

private:
    // Compares the width left beside the content with the label's widest word. With a row of 400,
    // spacing of 16 and content of 300, 84 remain, so a 90-pixel word puts the label above; at a
    // row width of 500, 184 remain and the two stand side by side.
    void fit()
    {
        auto* box = qobject_cast<QBoxLayout*>(layout());
        // Events can arrive before the layout is installed, and a row may be made without content;
        // neither case has a direction to decide.
        if (!box || !m_content)
            return;
        // A width fixed from code shows up in minimumWidth but not in minimumSizeHint, so the
        // larger of the two is what the content really needs.
        const int contentWidth = std::max(m_content->minimumWidth(), m_content->minimumSizeHint().width());
        const bool above = width() - box->spacing() - contentWidth < widestWord(m_title);
        const auto direction = above ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        // Setting the stretches invalidates the layout and posts another layout request, which
        // leads back here; stopping when the direction already fits ends that cycle.
        if (box->direction() == direction)
            return;
        box->setDirection(direction);
        // Above its content, the label takes only its own lines' height.
        box->setStretch(0, above ? 0 : kLabelColumnShare);
        box->setStretch(1, above ? 0 : kValueColumnShare);
    }

    QLabel* m_title;
    QWidget* m_content;
};

} // namespace

// The row becomes the parent of both widgets. Content may be null, which leaves the value column
// empty but still reserved.
QWidget* labelledRow(QLabel* title, QWidget* content, QWidget* parent)
{
    auto* row = new LabelledRow(title, content, parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    title->setParent(row);
    if (content)
        content->setParent(row);
    placeOnGrid(layout, title, content);
    return row;
}

void placeOnGrid(QHBoxLayout* layout, QLabel* title, QWidget* content)
{
    // One grid for every row of the page: the labels take the first two
    // fifths of the row (wrapping where they are long), the values start
    // where the rest begins; a field fills its column, a menu picker takes
    // the pickers' one width, anything else its own.
    layout->setSpacing(design::space::l);
    title->setWordWrap(true);
    // A label's wrapping is its policy's height-for-width: a new policy
    // keeps it, or a wrapped label is given one line's height.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    // The ignored horizontal policy keeps the length of a label from shifting the column boundary,
    // so the stretch shares alone divide the row.
    title->setSizePolicy(policy);
    layout->addWidget(title, kLabelColumnShare);
    auto* value = new QHBoxLayout;
    value->setContentsMargins(0, 0, 0, 0);
    if (content) {
        // A menu picker of ours is the pickers' one width, or as wide as its
        // longest choice, which it then shows whole; any other the one width.
        if (auto* picker = dynamic_cast<ElidingPicker*>(content)) {
            // This policy switches on the widening in the picker's sizeHint, and the fixed
            // horizontal policy below holds the picker to that hint. Under another adjust policy
            // the hint would be the plain combo box's.
            picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            picker->setSizePolicy(QSizePolicy::Fixed, picker->sizePolicy().verticalPolicy());
        } else if (qobject_cast<QComboBox*>(content)) {
            content->setFixedWidth(kPickerWidth);
        }
        // A line edit gets the stretch itself; other content is followed by an empty stretch that
        // keeps it at the start of the column.
        const bool fills = qobject_cast<QLineEdit*>(content) != nullptr;
        value->addWidget(content, fills ? 1 : 0);
        if (!fills)
            value->addStretch(1);
    }
    // The label must be the first item and this layout the second, since LabelledRow sets their
    // stretches by index.
    layout->addLayout(value, kValueColumnShare);
}

DisclosureGroup::DisclosureGroup(const QString& label, const QString& name, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(design::space::xs);
    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(name + QStringLiteral("-toggle"));
    m_toggle->setText(label);
    design::setTextStyle(m_toggle, design::TextStyle::subheadline);
    m_toggle->setCheckable(true);
    m_toggle->setAutoRaise(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::RightArrow);
    layout->addWidget(m_toggle);
    m_content = new QWidget(this);
    m_contentRows = new QVBoxLayout(m_content);
    m_contentRows->setContentsMargins(design::space::l, 0, 0, 0);
    m_content->setVisible(false);
    layout->addWidget(m_content);
    // Connected to clicked, not toggled, so expandedChanged reports the user's clicks and stays
    // silent when code calls setExpanded.
    connect(m_toggle, &QToolButton::clicked, this, [this](bool checked) {
        setExpanded(checked);
        Q_EMIT expandedChanged(checked);
    });
}

void DisclosureGroup::addRow(QWidget* row)
{
    row->setParent(m_content);
    m_contentRows->addWidget(row);
}

bool DisclosureGroup::isExpanded() const
{
    return m_toggle->isChecked();
}

// The toggle's checked state is the one record of being open, read by isExpanded; the arrow and
// the content's visibility are brought in line with it here.
void DisclosureGroup::setExpanded(bool expanded)
{
    m_toggle->setChecked(expanded);
    m_toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_content->setVisible(expanded);
}

BusyIndicator::BusyIndicator(QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setFixedSize(sizeHint());
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees make a turn, so at 80 ms a step one turn takes about 960 ms.
        // The remainder keeps the angle below 360.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

QSize BusyIndicator::sizeHint() const
{
    return { 16, 16 };
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(design::textSecondary(palette()), 2.0);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The inset turns the 16 by 16 widget into a 12 by 12 box, leaving room for the two-pixel
    // stroke, which is centred on the arc.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise. The negated start makes the
    // arc turn clockwise: an angle of 30 starts at -480. The span of 270 degrees leaves a quarter
    // open, which makes the motion visible.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

void BusyIndicator::showEvent(QShowEvent*)
{
    // The timer runs from show to hide, so a hidden indicator causes no repeated wakeups or
    // repaints.
    m_timer->start();
}

void BusyIndicator::hideEvent(QHideEvent*)
{
    m_timer->stop();
}

BusyActionButton::BusyActionButton(const QString& label, const QString& name, bool withIndicator, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(design::space::sm);
    m_button = new QPushButton(label, this);
    m_button->setObjectName(name);
    layout->addWidget(m_button);
    if (withIndicator) {
        m_indicator = new BusyIndicator(this);
        m_indicator->setObjectName(name + QStringLiteral("-progress"));
        m_indicator->setVisible(false);
        layout->addWidget(m_indicator);
    }
    layout->addStretch(1);
    // The same two flags that disable the button are checked again here, so triggered does not
    // rest on the enabled state alone.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (!m_busy && !m_blocked)
            Q_EMIT triggered();
    });
}

void BusyActionButton::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

void BusyActionButton::setBlocked(bool blocked)
{
    m_blocked = blocked;
    refresh();
}

void BusyActionButton::setBusyLabel(const QString& label)
{
    m_busyLabel = label;
    refresh();
}

void BusyActionButton::setDestructive(bool destructive)
{
    if (destructive)
        design::setTextTone(m_button, design::TextTone::destructive);
    else
        design::setTextTone(m_button, design::TextTone::primary);
}

void BusyActionButton::setLabel(const QString& label)
{
    m_label = label;
    refresh();
}

// Derives the button's whole appearance from the stored flags and labels, so the setters may be
// called in any order. Busy disables the button, shows the indicator if there is one and uses the
// busy label unless it is empty; blocked alone just disables it and keeps the normal label.
void BusyActionButton::refresh()
{
    m_button->setEnabled(!m_busy && !m_blocked);
    m_button->setText(m_busy && !m_busyLabel.isEmpty() ? m_busyLabel : m_label);
    if (m_indicator)
        m_indicator->setVisible(m_busy);
}

// The point size is not applied as a font size; it only picks one of two text styles: 13 gives
// callout, 14 gives body.
QPushButton* textButton(const QString& label, const QString& name, int points, QWidget* parent, TextButtonTone tone)
{
    auto* button = new QPushButton(design::escapeMnemonic(label), parent);
    // A small text button (13 points) sits among captions, a regular one among rows.
    design::setTextStyle(button, points < 14 ? design::TextStyle::callout : design::TextStyle::body);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    switch (tone) {
    case TextButtonTone::plain:
        design::setTextTone(button, design::TextTone::accent);
        break;
    case TextButtonTone::secondary:
        design::setTextTone(button, design::TextTone::secondary);
        break;
    case TextButtonTone::destructive:
        design::setTextTone(button, design::TextTone::destructive);
        break;
    }
    button->setObjectName(name);
    return button;
}

SettingsFormPage::SettingsFormPage(QWidget* parent)
    : QWidget(parent)
{
    // The page scrolls under the pointer: its boxes take the wheel only with the focus.
    WheelFocusGuard::install();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // It scrolls down only: the window keeps room for the widest row.
    auto* scroll = new DownScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget(scroll);
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(design::space::xl, design::space::l, design::space::xl, design::space::xl);
    bodyLayout->setSpacing(design::space::l);
    m_title = new QLabel(m_body);
    m_title->setObjectName(QStringLiteral("settings-title"));
    m_title->setTextFormat(Qt::PlainText);
    design::setTextStyle(m_title, design::TextStyle::title2);
    bodyLayout->addWidget(m_title);
    // Sections have their own layout between the title and the closing stretch, so adding one
    // later cannot push it past either.
    m_sections = new QVBoxLayout;
    m_sections->setSpacing(design::space::l);
    bodyLayout->addLayout(m_sections);
    // Spare height on a short page goes below the last section instead of spreading the sections
    // apart.
    bodyLayout->addStretch(1);
    // The body already has its layout at this point, the order Qt's scroll areas ask for; a layout
    // added afterwards could leave the body unseen.
    scroll->setWidget(m_body);
    outer->addWidget(scroll);
}

void SettingsFormPage::addSection(QWidget* section)
{
    section->setParent(m_body);
    m_sections->addWidget(section);
}

// Takes the section out of the layout without deleting it. It remains a child of the page body, so
// the caller must still move, hide or delete it.
void SettingsFormPage::takeSection(QWidget* section)
{
    m_sections->removeWidget(section);
}

void SettingsFormPage::clearSections()
{
    ui::clearLayout(m_sections);
}

} // namespace vell::settingsform

#include "moc_SettingsForm.cpp"
