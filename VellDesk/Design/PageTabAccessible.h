#pragma once

#include <QAccessibleWidget>

class QAbstractButton;

namespace vell {

// What assistive technologies are told of a checkable button that picks the
// page beside it (a sidebar entry): a page tab, selected while checked,
// pressed by its one action. A checkable button alone is announced as a check
// box, which a list of places is not.
class PageTabAccessible final : public QAccessibleWidget {
public:
    explicit PageTabAccessible(QAbstractButton* button);

    // Announces `button` this way from now on.
    static void announce(QAbstractButton* button);

    QString text(QAccessible::Text type) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    QAbstractButton* button() const;
};

} // namespace vell
