#pragma once

#include <QObject>
#include <QPointer>

class QSystemTrayIcon;

namespace vell {

class MacAppState;
class MenuBarView;

// The tray icon (StatusNotifierItem, else the XEmbed tray) and its panel:
// a click opens MenuBarView as a popup under the icon, or at the cursor when
// the tray gives no geometry. The icon shows whether a recording is active.
class TrayController final : public QObject {
    Q_OBJECT
public:
    TrayController(MacAppState& state, MenuBarView* panel, QObject* parent = nullptr);
    ~TrayController() override;

    static bool isTrayAvailable();
    bool isVisible() const;
    void show();
    void showPanel();
    // The icon's name: "velldesk-tray-recording" while a recording is active.
    QString iconName() const { return m_iconName; }

private:
    void refreshIcon();

    MacAppState& m_state;
    QPointer<MenuBarView> m_panel;
    QSystemTrayIcon* m_icon = nullptr;
    QString m_iconName;
};

} // namespace vell
