#pragma once

#include "Design/DesignSystem.h"

#include <QColor>
#include <QFrame>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vell {

// What the service sections add to the settings form's building blocks: a
// section whose header and footer follow the interface language, and labels
// in a given size and colour.
namespace servicesectionform {

// The form's 11-point caption line, without text yet.
QLabel* caption(QWidget* parent, const QString& objectName = {});
// The form's small busy indicator, hidden until shown.
QWidget* spinner(QWidget* parent, const QString& objectName);
// A row of a shown busy indicator (named `objectName` + "-spinner") and
// `label`, `spacing` points apart; the row is named `objectName`.
QWidget* spinnerRow(QWidget* parent, const QString& objectName, QLabel* label, int spacing);
// A wrapping plain-text label in the text style.
QLabel* text(QWidget* parent, design::TextStyle style, const QString& objectName = {});
// Shows `error` in `label`, or hides the label when there is none.
void showError(QLabel* label, const std::optional<QString>& error);

} // namespace servicesectionform

// A titled group of rows: a section header, the rows, an optional footer.
class ServiceSectionFrame : public QFrame {
    Q_OBJECT
public:
    ServiceSectionFrame(const QString& headerObjectName, QWidget* parent = nullptr);

    QLabel* header() const { return m_header; }
    QLabel* footer() const { return m_footer; }
    QVBoxLayout* body() const { return m_body; }

private:
    QLabel* m_header;
    QVBoxLayout* m_body;
    QLabel* m_footer;
};

} // namespace vell
