#pragma once

#include "UI/PlainLabel.h"

#include <QFont>
#include <QFrame>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace vell::settingsform {

// One choice of a picker: the label already in the interface language, and
// the value it stands for.
struct StringOption {
    QString label;
    QString value;
};
using StringOptions = std::vector<StringOption>;

// The steps that word a part of the form in the interface language: each
// runs when added, and all run again on a change of the language, so that
// a text is written once, where it is set.
class Wording {
public:
    void add(std::function<void()> step);
    void apply() const;
    void clear() { m_steps.clear(); }

private:
    std::vector<std::function<void()>> m_steps;
};

// A titled group of rows: an optional header, the rows and an optional footer
// line. Rows are added in order; the footer stays last.
class SettingsSection final : public QFrame {
    Q_OBJECT
public:
    // `header` may be null (the sign-out group has none).
    explicit SettingsSection(QWidget* header, QWidget* parent = nullptr);
    // Adds a row (the section takes ownership).
    void addRow(QWidget* row);
    // Adds a footer line in the caption style, shown as plain text.
    QLabel* setFooter(const QString& text);
    QVBoxLayout* rows() const { return m_rows; }
    // Words the section now and on each change of the interface language.
    void addWording(std::function<void()> step);
    // Sets the section's texts again in the interface language.
    void retranslate();

protected:
    void changeEvent(QEvent* event) override;

private:
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_footer = nullptr;
    Wording m_wording;
};

// The section header: the design system's header style; named
// "settings-" + `word` + "-header" unless `word` is empty.
QLabel* sectionHeader(const QString& title, const QString& word, QWidget* parent);

// A label that shows its text as plain text.
using ui::plainLabel;
// A hint or caption under a control: 11 points, tertiary colour, plain text, wrapping.
QLabel* caption(const QString& text, QWidget* parent, const QString& name = {});
// A section's error line: red, plain text, wrapping, hidden while empty.
QLabel* errorLine(const QString& name, QWidget* parent);
// Sets an error line's text and shows it, or hides it for an empty text.
void setErrorText(QLabel* line, const QString& text);

// A labelled toggle: 14-point label, named `name`.
QCheckBox* labelledToggle(const QString& label, const QString& name, QWidget* parent);
// The two-line variant: a title over a caption line, returned as one row; the
// toggle itself is named `name` and given back through `toggle`.
// The caption line is given back through `captionLine` where asked for.
QWidget* twoLineToggle(const QString& title, const QString& captionText, const QString& name, QWidget* parent,
    QCheckBox** toggle, QLabel** captionLine = nullptr);

// A menu picker: a combo box named `name` whose rows are the options, each
// row carrying its value as item data. Acts on `activated` (the user's choice).
QComboBox* menuPicker(const StringOptions& options, const QString& name, QWidget* parent);
// Replaces a menu picker's rows, keeping the selected value when it stays.
void setOptions(QComboBox* picker, const StringOptions& options);
// Words a menu picker's rows again: each option's label on the row of its value.
void setOptionLabels(QComboBox* picker, const StringOptions& options);
// Selects the row of `value`; a value outside the list leaves no row selected.
void selectValue(QComboBox* picker, const QString& value);
// The value of the selected row; empty when none.
QString selectedValue(const QComboBox* picker);

// A segmented picker: one exclusive checkable button per option, named
// `name` + "-" + the option's value. `activated` is the user's choice only;
// `setValue` never emits it.
class SegmentedPicker final : public QWidget {
    Q_OBJECT
public:
    SegmentedPicker(StringOptions options, const QString& name, QWidget* parent = nullptr);
    // Checks the button of `value`; a value outside the list checks none.
    void setValue(const QString& value);
    // The checked button's value; empty when none.
    QString value() const;
    QAbstractButton* button(const QString& value) const;
    const StringOptions& options() const { return m_options; }
    // Words the segments again: each option's label on the button of its value.
    void setLabels(const StringOptions& options);

Q_SIGNALS:
    void activated(const QString& value);

private:
    StringOptions m_options;
    QButtonGroup* m_group = nullptr;
    bool m_settingValue = false;
};

// A single-line field with a placeholder in the rounded style, named `name`.
QLineEdit* roundedField(const QString& placeholder, const QString& name, QWidget* parent);
// The same, masked.
QLineEdit* secureField(const QString& placeholder, const QString& name, QWidget* parent);

// A titled multi-line editor. The code kind: an 11-point semibold title over
// a monospaced editor at least 76 points high with a thin rounded border. The
// prose kind: a 12-point medium title in the secondary colour over a
// 14-point editor exactly 60 points high on a faint rounded fill, and an
// optional example caption under it. The editor is named `name`.
class TextEditorBlock final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { code, prose };
    TextEditorBlock(Kind kind, const QString& title, const QString& name, QWidget* parent = nullptr,
        const QString& exampleCaption = {});
    QPlainTextEdit* editor() const { return m_editor; }
    QLabel* heading() const { return m_heading; }
    // The example caption under the editor; none while empty.
    void setExample(const QString& text);
    QString text() const;
    // Sets the text without moving the cursor of an unchanged text.
    void setText(const QString& text);

Q_SIGNALS:
    // The user's edits only; setText never emits it.
    void edited(const QString& text);

private:
    QPlainTextEdit* m_editor = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_example = nullptr;
    bool m_settingText = false;
};

// A label and a value or control on one line, on the page's one grid: the
// label column takes kLabelColumnShare parts of the row, the value column
// kValueColumnShare; menu pickers are kPickerWidth wide.
inline constexpr int kLabelColumnShare = 2;
inline constexpr int kValueColumnShare = 3;
inline constexpr int kPickerWidth = 280;
QWidget* labelledRow(const QString& label, QWidget* content, QWidget* parent);
// The same with a title label of the caller's (the row takes it).
QWidget* labelledRow(QLabel* title, QWidget* content, QWidget* parent);
// Lays a label and its content out on the grid in an empty row layout of
// the caller's (the widgets keep their parent).
void placeOnGrid(QHBoxLayout* layout, QLabel* title, QWidget* content);

// An expandable group: a semibold toggle line and its content rows, named
// `name`; the toggle is named `name` + "-toggle".
class DisclosureGroup final : public QWidget {
    Q_OBJECT
public:
    DisclosureGroup(const QString& label, const QString& name, QWidget* parent = nullptr);
    void addRow(QWidget* row);
    bool isExpanded() const;
    // Never emits `expandedChanged`.
    void setExpanded(bool expanded);
    QToolButton* toggleButton() const { return m_toggle; }

Q_SIGNALS:
    // The user opened or closed the group.
    void expandedChanged(bool expanded);

private:
    QToolButton* m_toggle = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentRows = nullptr;
};

// A small spinning progress indicator; takes no space while hidden.
class BusyIndicator final : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_timer = nullptr;
    int m_angle = 0;
};

// A button that starts asynchronous work, with an optional small progress
// indicator after it (named `name` + "-progress") shown only while busy.
// Disabled while busy or blocked; the label may change while busy.
class BusyActionButton final : public QWidget {
    Q_OBJECT
public:
    BusyActionButton(const QString& label, const QString& name, bool withIndicator, QWidget* parent = nullptr);
    QPushButton* button() const { return m_button; }
    BusyIndicator* indicator() const { return m_indicator; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // An extra reason to stay disabled (an incomplete form).
    void setBlocked(bool blocked);
    // The label shown while busy; the ordinary label when empty.
    void setBusyLabel(const QString& label);
    // Marks the action as the dangerous one (red label).
    void setDestructive(bool destructive);
    // The ordinary label.
    void setLabel(const QString& label);

Q_SIGNALS:
    // Pressed while enabled.
    void triggered();

private:
    void refresh();
    QPushButton* m_button = nullptr;
    BusyIndicator* m_indicator = nullptr;
    QString m_label;
    QString m_busyLabel;
    bool m_busy = false;
    bool m_blocked = false;
};

enum class TextButtonTone { plain, secondary, destructive };
// A flat button with a text label, named `name`: regular at `points` 14, small at 13.
QPushButton* textButton(const QString& label, const QString& name, int points, QWidget* parent,
    TextButtonTone tone = TextButtonTone::plain);

// The vertical stack of a settings screen's sections, scrolled.
class SettingsFormPage final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsFormPage(QWidget* parent = nullptr);
    // The widget sections go into (owned by the page).
    QWidget* body() const { return m_body; }
    // The page's heading, above the sections, as every page has one.
    QLabel* title() const { return m_title; }
    void addSection(QWidget* section);
    // Removes a section without deleting it, so that it can be added again.
    void takeSection(QWidget* section);
    // Removes and deletes every section.
    void clearSections();

private:
    QWidget* m_body = nullptr;
    QLabel* m_title = nullptr;
    QVBoxLayout* m_sections = nullptr;
};

} // namespace vell::settingsform
