#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace vell {

// A small turning arc: the platform's progress spinner, for work whose end
// is not known. It turns only while it is on screen: a hidden one would keep
// the toolkit's animation timer waking the application sixty times a second.
// Assistive technology hears it as a progress bar without a value, by its
// accessible name.
class Spinner final : public QWidget {
public:
    Spinner(QColor color, int size, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    QVariantAnimation* m_turn = nullptr;
    int m_angle = 0;
};

} // namespace vell
