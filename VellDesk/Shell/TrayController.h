#pragma once

#include <QObject>
#include <QPointer>

class QSystemTrayIcon;

namespace vell {

class AppState;
class TrayPanel;

// The tray icon (StatusNotifierItem, else the XEmbed tray) and its panel:
// a click opens TrayPanel as a popup under the icon, or at the cursor when
// the tray gives no geometry. The icon shows whether a recording is active.
class TrayController final : public QObject {
    Q_OBJECT
public:
    TrayController(AppState& state, TrayPanel* panel, QObject* parent = nullptr);
    ~TrayController() override;

    static bool isTrayAvailable();
    bool isVisible() const;
    void show();
    void showPanel();
    // The icon's name: "velldesk-tray-recording" while a recording is active.
    QString iconName() const { return m_iconName; }

private:
    void refreshIcon();
    void applyIcon();

    AppState& m_state;
    QPointer<TrayPanel> m_panel;
    QSystemTrayIcon* m_icon = nullptr;
    QString m_iconName;
    // The name of the icon the tray shows; empty until it is first shown.
    QString m_appliedIconName;
};

} // namespace vell
