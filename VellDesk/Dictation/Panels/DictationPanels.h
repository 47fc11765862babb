#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

class QTimer;

namespace vell {

class AskAnythingPanel;
class ClipboardWriter;
class AppSettings;
class DictationManager;
class DictationOverlayPanel;
class FloatingPanel;
class DesktopNotifier;
class LanguageManager;

// The manager's two floating windows: the pill of the running dictation,
// made when it starts and dropped when it ends or an Ask Anything answer
// takes over, and the Ask Anything panel, which stays until the user closes
// it. Both show what the manager publishes. A dictation that ends with an
// error leaves its pill showing that message for a few seconds (its button
// closes it sooner, the next dictation replaces it); like every pill it never
// takes the focus. Main thread.
class DictationPanels final : public QObject {
    Q_OBJECT
public:
    static constexpr int kErrorShownMs = 6000;

    DictationPanels(DictationManager& manager, LanguageManager& language, AppSettings& appSettings,
        ClipboardWriter& clipboard, QObject* parent = nullptr);
    ~DictationPanels() override;

    // The pill on screen, also while it shows a failed dictation's message.
    DictationOverlayPanel* overlayPanel() const;
    bool isPillShowingError() const { return m_pillShowsError; }
    // How long an error stays on the pill (kErrorShownMs unless set).
    void setErrorShownMs(int milliseconds) { m_errorShownMs = milliseconds; }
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
    void showErrorOnPill(const QString& message);
    void showNotice(const QString& notice);
    void dropPill(int fadeMs);

    DictationManager& m_manager;
    LanguageManager& m_language;
    AppSettings& m_appSettings;
    ClipboardWriter& m_clipboard;
    QPointer<DictationOverlayPanel> m_overlay;
    QPointer<AskAnythingPanel> m_askAnything;
    // Panels fading out on their way to deletion: they read the language and
    // the settings until then, so they go with these panels at the latest.
    std::vector<QPointer<QObject>> m_fading;
    void fadeOutAndDelete(FloatingPanel* panel, int fadeMs);
    bool m_pillShowsError = false;
    int m_errorShownMs = kErrorShownMs;
    QTimer* m_errorTimer = nullptr;
    // Why a press started nothing, on the pill for a few seconds.
    std::optional<QString> m_notice;
    QTimer* m_noticeTimer = nullptr;
    DesktopNotifier* m_notifier = nullptr;
};

} // namespace vell
