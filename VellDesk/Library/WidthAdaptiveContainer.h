#pragma once

#include <QWidget>
#include <vector>

namespace vell {

// Shows the first of its arrangements whose preferred width fits the width
// it is given (the last one when none fits); the others are hidden.
class WidthAdaptiveContainer final : public QWidget {
    Q_OBJECT

public:
    explicit WidthAdaptiveContainer(QWidget* parent = nullptr);
    // Takes `arrangement` as a child; earlier ones are preferred.
    void addArrangement(QWidget* arrangement);
    QWidget* current() const;
    // Picks again after the arrangements' contents changed.
    void refit();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<QWidget*> m_arrangements;
    QWidget* m_current = nullptr;
};

} // namespace vell
