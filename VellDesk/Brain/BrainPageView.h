#pragma once

#include <QWidget>

namespace vell {

// A page of the Brain area: it loads its model again each time it is shown
// (a window restored from the taskbar does not count) and draws itself anew
// when the interface language changes.
class BrainPageView : public QWidget {
    Q_OBJECT
protected:
    using QWidget::QWidget;

    // Starts loading the model; the page draws what arrives.
    virtual void reload() = 0;
    // Draws the page from its model.
    virtual void render() = 0;

    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
};

} // namespace vell
