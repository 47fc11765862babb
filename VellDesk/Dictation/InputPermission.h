#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vell {

class AppRelauncher;
class Defaults;
class PermissionResetter;

// The input permissions of dictation and their one-time migrations. Here
// "trusted for accessibility" means the X session offers XInput2 and XTest;
// nothing prompts, there are no settings panes, and the privacy entries that
// the migrations reset do not exist, so the resets never start and the
// migrations only mark themselves done. Runs on the main thread and logs
// through the "hotkey" logger.
class InputPermission final {
public:
    enum class Status { granted, denied, staleNeedsRestart };

    static constexpr const char* kMigrationDoneKey = "velldeskTCCLegacyMigrationV3Done";
    static constexpr const char* kFormerProductCleanupDoneKey = "velldeskLegacyMurmoTCCCleanupDone";
    static constexpr const char* kBundleIdentifier = "is.dumari.velldesk";
    static constexpr const char* kFormerBundleIdentifier = "is.dumari.murmo";

    // In the order every reset handles them.
    static QStringList allServices();

    struct Services {
        Defaults* defaults = nullptr;
        PermissionResetter* resetter = nullptr;
        AppRelauncher* relauncher = nullptr;
        std::function<bool()> isTrusted;
        // This application's identifier; none makes the migrations mark themselves done.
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
    bool relaunchAfterMigration();

    // The one-time reset of the privacy entries; true when the application
    // should relaunch.
    bool runLegacyPermissionMigration(bool microphoneAuthorized);
    bool resetAllPermissions();
    void cleanUpFormerProductPermissions();

private:
    bool runReset(const QString& service, const QString& bundleIdentifier);

    Services m_services;
};

} // namespace vell
