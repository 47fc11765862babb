#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vell {

class AppRelauncher;
class PermissionResetter;

// The input permissions of dictation. Here "trusted for accessibility" means
// the X session offers XInput2 and XTest; nothing prompts, there are no
// settings panes, and there are no privacy entries to reset, so "Reset
// permissions" answers that it is not available. Runs on the main thread and
// logs through the "hotkey" logger.
class InputPermission final {
public:
    enum class Status { granted, denied, staleNeedsRestart };

    static constexpr const char* kBundleIdentifier = "is.dumari.velldesk";

    // In the order every reset handles them.
    static QStringList allServices();

    struct Services {
        PermissionResetter* resetter = nullptr;
        AppRelauncher* relauncher = nullptr;
        std::function<bool()> isTrusted;
        // This application's identifier; without one nothing is reset.
        std::optional<QString> bundleIdentifier = QString::fromLatin1(kBundleIdentifier);
        // Shows a file in the desktop's file manager; false when none answers.
        // By default the file manager over D-Bus, else the file's folder.
        std::function<bool(const QString& path)> revealFile;
        // This executable.
        QString applicationPath;
    };

    explicit InputPermission(Services services);

    // No settings page exists for a permission here: logged, nothing opens.
    void openSystemSettings(const QString& address);
    // Whether input is trusted; there is no prompt to show.
    bool requestAccessibility();
    // Shows the executable in the file manager.
    void revealAppInFinder();
    bool relaunchApp();
    // Resets every service's privacy entry; true when all of them were reset.
    bool resetAllPermissions();

private:
    bool runReset(const QString& service, const QString& bundleIdentifier);

    Services m_services;
};

} // namespace vell
