#pragma once

#include <QObject>
#include <QPointer>

namespace vell {

class AskAnythingPanel;
class ClipboardWriter;
class Defaults;
class DictationManager;
class DictationOverlayPanel;
class DesktopNotifier;
class LanguageManager;

// The manager's two floating windows: the pill of the running dictation,
// made when it starts and dropped when it ends or an Ask Anything answer
// takes over, and the Ask Anything panel, which stays until the user closes
// it. Both show what the manager publishes. Main thread.
class DictationPanels final : public QObject {
    Q_OBJECT
public:
    DictationPanels(DictationManager& manager, LanguageManager& language, Defaults& defaults,
        ClipboardWriter& clipboard, QObject* parent = nullptr);
    ~DictationPanels() override;

    DictationOverlayPanel* overlayPanel() const;
    // A dictation's error that comes while no window of ours is active goes
    // to the desktop's notifications, where they answer, so that the window
    // being typed into keeps the focus; otherwise it waits for our window.
    void setNotifier(DesktopNotifier* notifier) { m_notifier = notifier; }
    AskAnythingPanel* askAnythingPanel() const;

private:
    void showOverlay();
    void hideOverlay();
    void presentAskAnything();
    void closeAskAnything();
    void refresh();
    void noticeError();

    DictationManager& m_manager;
    LanguageManager& m_language;
    Defaults& m_defaults;
    ClipboardWriter& m_clipboard;
    QPointer<DictationOverlayPanel> m_overlay;
    QPointer<AskAnythingPanel> m_askAnything;
    DesktopNotifier* m_notifier = nullptr;
};

} // namespace vell
