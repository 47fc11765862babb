#pragma once

#include <QColor>
#include <QFrame>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

namespace vell {

// The pieces the workspace sections of the settings window are made of: a
// titled section with an optional footer, caption and error lines, the small
// busy indicator, a segmented picker and a disclosure group.
namespace workspaceform {

// The 11-point caption line in the tertiary colour, plain text, wrapping.
QLabel* caption(QWidget* parent, const QString& objectName = {});
// The red error line, plain text, wrapping; hidden while empty.
QLabel* errorLine(QWidget* parent, const QString& objectName);
// A small indeterminate progress indicator.
QProgressBar* spinner(QWidget* parent, const QString& objectName);
// A plain-text label in the given point size.
QLabel* text(QWidget* parent, int pointSize, const QString& objectName = {});
// Shows `error` in `label`, or hides the label when there is none.
void showError(QLabel* label, const std::optional<QString>& error);
void setColor(QWidget* widget, const QColor& color);

} // namespace workspaceform

// A titled group of rows: a section header, the rows, an optional footer.
class WorkspaceSectionFrame : public QFrame {
    Q_OBJECT
public:
    WorkspaceSectionFrame(const QString& headerObjectName, QWidget* parent = nullptr);

    QLabel* header() const { return m_header; }
    QLabel* footer() const { return m_footer; }
    QVBoxLayout* body() const { return m_body; }

private:
    QLabel* m_header;
    QVBoxLayout* m_body;
    QLabel* m_footer;
};

// Exclusive buttons in one row, one per option; `activated` is the user's choice.
class SegmentedPicker final : public QWidget {
    Q_OBJECT
public:
    // The buttons are named `objectName` + "-" + each of `keys`.
    SegmentedPicker(const QString& objectName, const QStringList& keys, QWidget* parent = nullptr);

    void setTitles(const QStringList& titles);
    void setCurrentIndex(int index);
    int currentIndex() const;
    QAbstractButton* button(int index) const;

Q_SIGNALS:
    void activated(int index);

private:
    QButtonGroup* m_group;
};

// A label that opens and closes the content beneath it.
class DisclosureGroup final : public QWidget {
    Q_OBJECT
public:
    DisclosureGroup(const QString& objectName, QWidget* parent = nullptr);

    void setLabel(const QString& text);
    void setExpanded(bool expanded);
    bool isExpanded() const;
    QToolButton* toggle() const { return m_toggle; }
    QVBoxLayout* content() const { return m_contentLayout; }

Q_SIGNALS:
    // The user opened or closed it.
    void expansionChanged(bool expanded);

private:
    QToolButton* m_toggle;
    QWidget* m_content;
    QVBoxLayout* m_contentLayout;
};

} // namespace vell
