#pragma once

#include "Core/AppStateTypes.h"
#include "Foundation/Async/Clock.h"

#include <QObject>
#include <QString>
#include <optional>

namespace vell {

class PermissionProbe;

// The main window's notices of missing permissions: which permissions are
// missing, which notices the user dismissed, the one notice shown (the
// microphone's before the accessibility one's), and the poll that watches
// for a grant while a notice shows or the microphone's status is still
// being asked. Lives on the main thread; every change emits `changed`.
class PermissionNotices final : public QObject {
    Q_OBJECT
public:
    // `probe` may be absent: nothing is then missing.
    PermissionNotices(PermissionProbe* probe, Clock& clock, QObject* parent = nullptr);
    ~PermissionNotices() override;

    const MissingPermissions& missingPermissions() const { return m_missingPermissions; }
    const MissingPermissions& dismissedPermissionBanners() const { return m_dismissedPermissionBanners; }
    void dismissPermissionBanner(MissingPermission permission);
    bool isPermissionPolling() const { return m_pollTimer.has_value(); }

    void refreshMissingPermissions(bool clearDismissed);
    void applyMissingPermissions(const MissingPermissions& missing);
    std::optional<MissingPermission> visiblePermissionBanner() const;
    void openPermissionSettings(MissingPermission permission);
    void startPermissionPolling();
    void handleBannerMicrophonePromptResult(bool granted);
    MissingPermissions computeMissingPermissions() const;
    static QString settingsAddress(MissingPermission permission);

Q_SIGNALS:
    void changed();

private:
    template <class T> void assign(T& field, T value);
    void onPollTick();

    PermissionProbe* m_probe = nullptr;
    Clock& m_clock;
    MissingPermissions m_missingPermissions;
    MissingPermissions m_dismissedPermissionBanners;
    std::optional<Clock::TimerId> m_pollTimer;
};

} // namespace vell
