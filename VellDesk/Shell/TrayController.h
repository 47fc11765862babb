#pragma once

#include "Design/DesignSystem.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QSystemTrayIcon;

namespace vell {

class AppState;
class TrayHostWatcher;
class TrayPanel;

// The tray icon (StatusNotifierItem, else the XEmbed tray) and its panel:
// a click opens TrayPanel as a popup under the icon, or at the cursor when
// the tray gives no geometry. The panel is made on the first click: until
// then it would only be kept up to date unseen. The icon shows whether a recording is active,
// drawn to be seen on the panel's colour scheme. Where no tray host runs yet
// the icon waits for one and shows when it appears.
class TrayController final : public QObject {
    Q_OBJECT
public:
    // `makePanel` makes the panel when it is first opened; the controller
    // owns what it returns. `hosts` tells when a tray host runs; the
    // controller takes it.
    TrayController(
        AppState& state, std::function<TrayPanel*()> makePanel, TrayHostWatcher* hosts, QObject* parent = nullptr);
    ~TrayController() override;

    // Whether the icon sits in a tray now.
    bool isTrayAvailable() const;
    bool isVisible() const;
    // Shows the icon now where a tray host runs, else once one appears.
    void show();
    void showPanel();
    // The panel, once it has been opened.
    TrayPanel* panel() const { return m_panel; }
    // The icon's name: "velldesk-tray-recording" while a recording is active.
    QString iconName() const { return m_iconName; }

    // The desktop's light/dark preference, none without one, and the scheme
    // of its own palette (read before the application applied its look).
    void setDesktopSchemes(std::optional<ColorScheme> preference, ColorScheme palette);
    // The colour scheme of the panel the icon sits on: GNOME's top bar is
    // dark in either look; elsewhere the desktop's preference, else the
    // scheme of its palette.
    static ColorScheme panelScheme(
        const QString& currentDesktop, std::optional<ColorScheme> preference, ColorScheme palette);
    // The application's drawing of an icon for a panel of that scheme: the
    // idle glyph light on a dark panel and dark on a light one; the
    // recording badge, red with a white glyph, on either.
    static QIcon drawnIcon(const QString& name, ColorScheme panel);

private:
    void makeIcon();
    void refreshIcon();
    void applyIcon();

    AppState& m_state;
    std::function<TrayPanel*()> m_makePanel;
    QPointer<TrayPanel> m_panel;
    TrayHostWatcher* m_hosts = nullptr;
    QSystemTrayIcon* m_icon = nullptr;
    QString m_iconName;
    ColorScheme m_panelScheme = ColorScheme::dark;
    // The name and scheme of the icon the tray shows; empty until it is first shown.
    QString m_appliedIconName;
    ColorScheme m_appliedScheme = ColorScheme::dark;
};

} // namespace vell
