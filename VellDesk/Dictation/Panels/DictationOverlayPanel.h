#pragma once

#include "Dictation/Panels/FloatingPanel.h"

namespace vell {

class AppSettings;
class DictationOverlayView;

// The pill of one dictation: 360 x 52, 12 px below the top of the available
// area of the screen that holds the active window, centred; it never takes
// the focus. Fades in over 0.2 s and out over 0.15 s.
class DictationOverlayPanel final : public FloatingPanel {
    Q_OBJECT
public:
    static constexpr int kFadeInMs = 200;
    static constexpr int kFadeOutMs = 150;
    static constexpr int kTopMargin = 12;

    explicit DictationOverlayPanel(AppSettings& appSettings, QWidget* parent = nullptr);

    DictationOverlayView& view() const { return *m_view; }
    // Where the pill goes in an available area.
    static QPoint positionIn(const QRect& area);

    // Takes the view's height, which grows for a long error message; the
    // top edge stays where it is.
    void fitToContent();

    void fadeIn() { FloatingPanel::fadeIn(kFadeInMs); }
    void fadeOut() { FloatingPanel::fadeOut(kFadeOutMs); }

private:
    DictationOverlayView* m_view = nullptr;
};

} // namespace vell
