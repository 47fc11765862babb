/*
 * Compares what the probe reports with what the user dismissed, and from that decides which notice
 * shows and whether polling goes on. Launch checks, poll ticks and prompt answers all pass through
 * applyMissingPermissions, which is the place that stops the poll. The poll is a chain of one-shot
 * timers, with m_pollTimer holding the id of the pending one. Callbacks that may run late hold a
 * QPointer, so they do nothing once this object is gone.
 */
#include "Core/PermissionNotices.h"

#include "Core/ChangedValue.h"
#include "Core/Detached.h"
#include "Core/PermissionProbe.h"
#include "Foundation/Reporting/CrashReporting.h"

#include <QCoroTask>
#include <QPointer>

namespace vell {

namespace {
// A grant made in the system's settings is noticed within about two seconds, since it is found by
// asking again.
constexpr auto kPollInterval = std::chrono::milliseconds(2000);
} // namespace

PermissionNotices::PermissionNotices(PermissionProbe* probe, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_probe(probe)
    , m_clock(clock)
{
}

PermissionNotices::~PermissionNotices()
{
    if (m_pollTimer)
        m_clock.cancel(*m_pollTimer);
}

template <class T> void PermissionNotices::assign(T& field, T value)
{
    // The signal goes out only when the value differs, so a poll tick that finds nothing new stays
    // silent.
    if (assignIfChanged(field, std::move(value)))
        Q_EMIT changed();
}

MissingPermissions PermissionNotices::computeMissingPermissions() const
{
    MissingPermissions missing;
    if (!m_probe)
        return missing;
    // A status still being asked is no refusal: the notice waits for the answer.
    const auto microphone = m_probe->microphoneStatus();
    // Denied and restricted both count as missing.
    if (microphone != PermissionProbe::MicrophoneStatus::authorized
        && microphone != PermissionProbe::MicrophoneStatus::notDetermined)
        missing.insert(MissingPermission::microphone);
    if (!m_probe->isAccessibilityTrusted())
        missing.insert(MissingPermission::accessibility);
    return missing;
}

void PermissionNotices::refreshMissingPermissions(bool clearDismissed)
{
    // Dismissals are cleared first because applyMissingPermissions looks at the visible notice: in
    // the other order it could stop the poll just before a notice reappears.
    if (clearDismissed)
        assign(m_dismissedPermissionBanners, MissingPermissions());
    applyMissingPermissions(computeMissingPermissions());
}

void PermissionNotices::applyMissingPermissions(const MissingPermissions& missing)
{
    assign(m_missingPermissions, missing);
    // While the microphone's status is still being asked, the polling goes on
    // so that the answer is seen.
    const bool undetermined
        = m_probe && m_probe->microphoneStatus() == PermissionProbe::MicrophoneStatus::notDetermined;
    // Polling ends once no notice is visible and the microphone has an answer. With accessibility
    // missing but dismissed and the microphone authorized, for example, nothing is left to watch
    // and the timer is cancelled.
    if (!visiblePermissionBanner() && !undetermined) {
        if (m_pollTimer)
            m_clock.cancel(*m_pollTimer);
        m_pollTimer.reset();
    } else if (!m_pollTimer) {
        startPermissionPolling();
    }
}

void PermissionNotices::dismissPermissionBanner(MissingPermission permission)
{
    auto dismissed = m_dismissedPermissionBanners;
    dismissed.insert(permission);
    // The poll is not stopped here; the next tick finds no visible notice and ends it.
    assign(m_dismissedPermissionBanners, dismissed);
}

std::optional<MissingPermission> PermissionNotices::visiblePermissionBanner() const
{
    // The order of this list is the priority: with both missing the microphone's notice shows, and
    // dismissing it brings up the accessibility one.
    for (auto permission : { MissingPermission::microphone, MissingPermission::accessibility }) {
        if (m_missingPermissions.count(permission) && !m_dismissedPermissionBanners.count(permission))
            return permission;
    }
    return std::nullopt;
}

void PermissionNotices::startPermissionPolling()
{
    // Cancelling the pending timer keeps a single chain running; a call during polling just
    // restarts the two-second wait.
    if (m_pollTimer)
        m_clock.cancel(*m_pollTimer);
    QPointer<PermissionNotices> weak(this);
    m_pollTimer = m_clock.scheduleAfter(kPollInterval, [weak] {
        if (weak)
            weak->onPollTick();
    });
}

void PermissionNotices::onPollTick()
{
    // This timer has already fired, so its id is dropped before startPermissionPolling could try
    // to cancel it.
    m_pollTimer.reset();
    // A repeating timer: the next tick is due before this one's result is applied.
    startPermissionPolling();
    // This may cancel the timer just scheduled, which is how the chain ends.
    applyMissingPermissions(computeMissingPermissions());
}

QString PermissionNotices::settingsAddress(MissingPermission permission)
{
    return permission == MissingPermission::microphone ? QStringLiteral("settings:privacy/microphone")
                                                       : QStringLiteral("settings:privacy/accessibility");
}

void PermissionNotices::openPermissionSettings(MissingPermission permission)
{
    PermissionProbe* probe = m_probe;
    if (!probe)
        return;
    if (permission == MissingPermission::accessibility) {
        if (!probe->isAccessibilityTrusted())
            probe->requestAccessibility();
        probe->revealApplication();
        probe->openSettings(settingsAddress(permission));
        // Started even when no notice is visible; the first tick then ends it if there is nothing
        // to watch.
        startPermissionPolling();
        return;
    }
    if (probe->microphoneStatus() == PermissionProbe::MicrophoneStatus::notDetermined) {
        QPointer<PermissionNotices> weak(this);
        // The pointers are parameters and not captures: a coroutine copies its parameters into its
        // own frame, while captures would die with the lambda object when this function returns.
        // The probe is held unguarded, so it must outlive the request.
        auto prompt = [](QPointer<PermissionNotices> state, PermissionProbe* asked) -> QCoro::Task<void> {
            CrashReporting::addBreadcrumb(QStringLiteral("permission"), QStringLiteral("mic prompt requested (banner)"),
                CrashReporting::Level::info,
                CrashReporting::Extras { { QStringLiteral("status"), QStringLiteral("notDetermined") } });
            const bool granted = co_await asked->requestMicrophoneAccess();
            // The answer may come after this object was destroyed.
            if (state)
                state->handleBannerMicrophonePromptResult(granted);
        };
        startDetached(prompt(weak, probe));
        startPermissionPolling();
        return;
    }
    probe->revealApplication();
    probe->openSettings(settingsAddress(permission));
    startPermissionPolling();
}

void PermissionNotices::handleBannerMicrophonePromptResult(bool granted)
{
    CrashReporting::addBreadcrumb(QStringLiteral("permission"), QStringLiteral("mic prompt resolved (banner)"),
        CrashReporting::Level::info, CrashReporting::Extras { { QStringLiteral("granted"), granted } });
    // The answer is applied at once instead of waiting for the next tick.
    applyMissingPermissions(computeMissingPermissions());
    PermissionProbe* probe = m_probe;
    // The status is asked again, so the settings stay closed if access was granted some other way
    // while the prompt was open.
    if (!granted && probe && probe->microphoneStatus() != PermissionProbe::MicrophoneStatus::authorized) {
        probe->revealApplication();
        probe->openSettings(settingsAddress(MissingPermission::microphone));
    }
}

} // namespace vell

#include "moc_PermissionNotices.cpp"
