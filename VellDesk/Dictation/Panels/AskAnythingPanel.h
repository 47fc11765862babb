#pragma once

#include "Dictation/Panels/FloatingPanel.h"

namespace vell {

class AskAnythingAnswerView;
class ClipboardWriter;
class AppSettings;

// The floating panel of an Ask Anything answer, 820 x 440, centred on the
// available area of the screen that holds the active window. It is shown
// without taking the focus and takes it only when clicked, so the answer
// can be selected and copied; Escape then closes it. Fades in over 0.18 s and out over 0.14 s.
class AskAnythingPanel final : public FloatingPanel {
    Q_OBJECT
public:
    static constexpr int kFadeInMs = 180;
    static constexpr int kFadeOutMs = 140;

    AskAnythingPanel(AppSettings& appSettings, ClipboardWriter& clipboard, QWidget* parent = nullptr);

    AskAnythingAnswerView& view() const { return *m_view; }
    static QPoint centredIn(const QRect& area);

    void centerOnScreen();
    // Centres it and fades it in from transparent, also when it is on screen already.
    void present();

protected:
    // Escape closes the panel, as its close button does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    AskAnythingAnswerView* m_view = nullptr;
};

} // namespace vell
