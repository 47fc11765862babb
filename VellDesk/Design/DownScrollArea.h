#pragma once

#include <QScrollArea>

namespace vell {

// A page that scrolls down only: it is at least as wide as what it holds
// needs, so the window keeps room for the page's widest row rather than
// cutting it at the edge or scrolling it sideways.
class DownScrollArea final : public QScrollArea {
public:
    explicit DownScrollArea(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace vell
