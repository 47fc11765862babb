#pragma once

#include <QList>
#include <QPair>
#include <QVariant>
#include <QWidget>

class QPushButton;

namespace vell {

// A row of text tabs, 24 pt apart, the selected one in the accent with a
// 2 pt underline. Each tab's button is named "tab-" + its label lower-cased
// with blanks as "-".
class VellTabBar final : public QWidget {
    Q_OBJECT
public:
    using Tab = QPair<QString, QVariant>; // label, value

    explicit VellTabBar(QList<Tab> tabs, QVariant selection, QWidget* parent = nullptr);

    const QVariant& selection() const { return m_selection; }
    void setSelection(const QVariant& value);
    static QString identifierFor(const QString& label);

Q_SIGNALS:
    void selectionChanged(const QVariant& value);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QList<Tab> m_tabs;
    QList<QPushButton*> m_buttons;
    QVariant m_selection;
};

} // namespace vell
