#pragma once

#include "Platform/DesktopSession.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QTemporaryDir;

namespace vell {

// The window KWin has made active, native Wayland windows included, which
// neither the desktop portal nor XWayland names: a small KWin script, loaded
// through KWin's scripting service on the session bus, reports each
// activation to this object; calls from any bus name but the one that owns
// org.kde.KWin are refused. What is known of a window: its resource class
// and name (a native window's app id), its desktop file and its process.
// The script is unloaded when this object goes; one a crashed run left
// behind is unloaded before ours is loaded.
class KwinActiveWindow final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.velldesk.KwinActiveWindow")
public:
    static inline const QString kService = QStringLiteral("org.kde.KWin");
    static inline const QString kPluginName = QStringLiteral("velldesk-active-window");
    static inline const QString kObjectPath = QStringLiteral("/app/velldesk/KwinActiveWindow");

    explicit KwinActiveWindow(QDBusConnection bus, QObject* parent = nullptr);
    ~KwinActiveWindow() override;

    // Loads and runs the script; false when KWin's scripting service does
    // not answer or refuses it. The first report follows at once.
    QCoro::Task<bool> start();
    // The active window as last reported; nothing before the first report,
    // or while no window is active. Its windowId is 0: KWin's ids are no X ids.
    std::optional<DesktopWindow> window() const { return m_window; }

public Q_SLOTS:
    // What the script calls at each activation (all empty for none).
    Q_SCRIPTABLE void activated(const QString& resourceClass, const QString& resourceName, const QString& desktopFile,
        const QString& processId);

Q_SIGNALS:
    void windowChanged();

private:
    QDBusConnection m_bus;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::optional<DesktopWindow> m_window;
    bool m_registered = false;
    bool m_loaded = false;
};

} // namespace vell
