/*
 * Holds the names and the voice-sharing state and moves them between the view and the service. The
 * load, save and toggle coroutines share one pattern: set a busy flag, emit changed, wait for the
 * service, store the reply or an error text, clear the flag and emit changed again. A view
 * therefore only has to reread the getters on changed. The switch's path runs from switchFlipped,
 * through a question when turning on, to setVoiceSharing. A lifetime token taken at the start of
 * each coroutine is checked after a wait before members are used.
 */
#include "Settings/IdentityAndVoiceModel.h"

#include "Client/AccountClient.h"
#include "Foundation/Async/Captured.h"
#include "Settings/SettingsText.h"

#include <QCoreApplication>
#include <QStringList>

namespace vell {

namespace {

struct IdentityAndVoiceModelTr {
    Q_DECLARE_TR_FUNCTIONS(IdentityAndVoiceModel)
};

} // namespace

namespace {

QString orEmpty(const std::optional<std::string>& text)
{
    return text ? QString::fromStdString(*text) : QString();
}

} // namespace

IdentityAndVoiceModel::IdentityAndVoiceModel(const SettingsContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
{
}

void IdentityAndVoiceModel::setFirstName(const QString& text)
{
    // Emitting only on a real difference keeps a view that writes the same text back from causing
    // another round of updates.
    if (m_firstName != text) {
        m_firstName = text;
        Q_EMIT changed();
    }
}

void IdentityAndVoiceModel::setLastName(const QString& text)
{
    if (m_lastName != text) {
        m_lastName = text;
        Q_EMIT changed();
    }
}

bool IdentityAndVoiceModel::sharingSwitchEnabled() const
{
    // An account that may not enable sharing but already has it on keeps a usable switch, so it
    // can still be turned off. With canEnable false and enabled true this test passes; with both
    // false the switch is disabled.
    if (!m_sharing || (!m_sharing->canEnable && !m_sharing->enabled))
        return false;
    return !m_toggling;
}

// The cases run from the most specific to the least: on with a known name, on without one, off but
// allowed, and last what the account still lacks. Before the sharing state is known the caption is
// empty.
QString IdentityAndVoiceModel::sharingCaption() const
{
    if (!m_sharing)
        return {};
    if (m_sharing->enabled && m_sharing->sharedName) {
        const QString name = QString::fromStdString(*m_sharing->sharedName);
        return IdentityAndVoiceModelTr::tr("Visible to others as %1.").arg(name);
    }
    if (m_sharing->enabled)
        //: Settings, voice sharing: its state when it is switched on
        return IdentityAndVoiceModelTr::tr("On.");
    if (m_sharing->canEnable) {
        return IdentityAndVoiceModelTr::tr("Off. Other users will not see your name in their recordings.");
    }
    QStringList missing;
    // Either name missing asks for both, so the two flags add one item to the list, not two.
    if (!m_sharing->hasFirstName || !m_sharing->hasLastName)
        missing << IdentityAndVoiceModelTr::tr("a first and last name");
    if (!m_sharing->hasVoiceprint)
        missing << IdentityAndVoiceModelTr::tr("an enrolled voice sample");
    if (missing.isEmpty()) {
        // The service refuses for a reason of its own: there is nothing to add.
        return IdentityAndVoiceModelTr::tr("Sharing is not available for this account yet.");
    }
    // With a name and the voice sample both missing, the result reads "Add a first and last name
    // and an enrolled voice sample to enable sharing."
    const QString items = missing.join(IdentityAndVoiceModelTr::tr(" and "));
    return IdentityAndVoiceModelTr::tr("Add %1 to enable sharing.").arg(items);
}

QString IdentityAndVoiceModel::confirmationName() const
{
    QStringList names;
    // Blank parts are left out so that no stray space appears: " Ann " with an empty last name
    // gives "Ann", and two blank names give the translated "your name".
    for (const QString* name : { &m_firstName, &m_lastName }) {
        const QString trimmed = settingstext::trimSpacesAndTabs(*name);
        if (!trimmed.isEmpty())
            names << trimmed;
    }
    return names.isEmpty() ? IdentityAndVoiceModelTr::tr("your name") : names.join(u' ');
}

QCoro::Task<void> IdentityAndVoiceModel::loadIdentity()
{
    auto alive = m_lifetime.alive();
    m_loading = true;
    Q_EMIT changed();
    // Both calls are made before the first wait, so the second request need not wait for the first
    // reply.
    auto identityTask = m_context.client->account().getIdentity();
    auto sharingTask = m_context.client->account().getVoiceSharing();
    auto identity = co_await captured(std::move(identityTask));
    if (!alive)
        co_return;
    bool failed = identity.failed();
    if (!failed) {
        auto sharing = co_await captured(std::move(sharingTask));
        if (!alive)
            co_return;
        failed = sharing.failed();
        // Names and sharing state are replaced together, and only when both replies succeeded.
        // After a failure the earlier values stay beside the error text.
        if (!failed) {
            m_firstName = orEmpty(identity.value().firstName);
            m_lastName = orEmpty(identity.value().lastName);
            m_sharing = std::move(sharing).value();
            m_error.reset();
        }
    }
    if (failed) {
        m_error = IdentityAndVoiceModelTr::tr("Could not load identity settings.");
    }
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<void> IdentityAndVoiceModel::saveNames()
{
    auto alive = m_lifetime.alive();
    // A second call during a save, such as Return pressed twice, does nothing.
    if (m_savingNames)
        co_return;
    m_savingNames = true;
    Q_EMIT changed();
    // The names are copied before the wait, so typing during the request does not alter what is
    // sent. Both optionals hold a value even for empty text, so a cleared name is passed as empty,
    // not as absent.
    const std::optional<QString> first = m_firstName;
    const std::optional<QString> last = m_lastName;
    auto saved = co_await captured(m_context.client->account().updateIdentity(first, last));
    if (!alive)
        co_return;
    bool failed = saved.failed();
    if (!failed) {
        // The service's version of the names replaces the typed one, and it is announced before
        // the sharing request so the view need not wait for that.
        m_firstName = orEmpty(saved.value().firstName);
        m_lastName = orEmpty(saved.value().lastName);
        Q_EMIT changed();
        // The sharing state carries hasFirstName and hasLastName, which the save may have changed,
        // so it is read again to keep the switch and its caption current.
        auto sharing = co_await captured(m_context.client->account().getVoiceSharing());
        if (!alive)
            co_return;
        failed = sharing.failed();
        if (!failed) {
            m_sharing = std::move(sharing).value();
            m_error.reset();
        }
    }
    if (failed)
        m_error = IdentityAndVoiceModelTr::tr("Could not save your name.");
    m_savingNames = false;
    Q_EMIT changed();
}

QCoro::Task<void> IdentityAndVoiceModel::setVoiceSharing(bool enabled)
{
    auto alive = m_lifetime.alive();
    // Only one toggle request runs at a time; sharingSwitchEnabled also reports false while this
    // flag is set.
    if (m_toggling)
        co_return;
    m_toggling = true;
    Q_EMIT changed();
    // One named task: a conditional between two task temporaries under
    // co_await is miscompiled by g++ 12 (both requests went out).
    QCoro::Task<VoiceSharingState> request;
    if (enabled)
        request = m_context.client->account().enableVoiceSharing();
    else
        request = m_context.client->account().disableVoiceSharing();
    auto reply = co_await captured(std::move(request));
    if (!alive)
        co_return;
    if (reply.failed()) {
        m_error = enabled ? IdentityAndVoiceModelTr::tr("Could not turn on voice sharing.")
                          : IdentityAndVoiceModelTr::tr("Could not turn off voice sharing.");
    } else {
        // The state comes from the reply, not from the requested value. On failure m_sharing is
        // untouched, so the switch goes on showing the former state.
        m_sharing = std::move(reply).value();
        m_error.reset();
    }
    m_toggling = false;
    Q_EMIT changed();
}

QCoro::Task<void> IdentityAndVoiceModel::switchFlipped(bool on)
{
    auto alive = m_lifetime.alive();
    if (!on) {
        co_await setVoiceSharing(false);
        co_return;
    }
    // The flag doubles as a guard: a second flip while the question is open does not open another
    // one.
    if (m_showShareConfirmation)
        co_return;
    m_showShareConfirmation = true;
    Q_EMIT changed();
    // Stays false when there is no presenter to ask, so sharing is not turned on through this path
    // without an answer.
    bool share = false;
    if (m_context.presenter) {
        const QString title = IdentityAndVoiceModelTr::tr("Share your voice in VellDesk?");
        const QString message = IdentityAndVoiceModelTr::tr(
            "Other VellDesk users will see \"%1\" in their recordings when your voice is detected. We share your name "
            "and a voice fingerprint only — never your audio or transcripts. You can turn this off any time.")
                                    .arg(confirmationName());
        //: Settings, voice-sharing question: button that switches sharing on
        const QString shareLabel = IdentityAndVoiceModelTr::tr("Share");
        //: Settings, voice-sharing question: button that leaves sharing off
        const QString cancelLabel = IdentityAndVoiceModelTr::tr("Cancel");
        share = co_await m_context.presenter->confirm(title, message, shareLabel, cancelLabel, false);
    }
    if (!alive)
        co_return;
    // Cleared before the request starts, so the flag covers the question alone and m_toggling
    // takes over from there.
    m_showShareConfirmation = false;
    Q_EMIT changed();
    if (share)
        co_await setVoiceSharing(true);
}

} // namespace vell

#include "moc_IdentityAndVoiceModel.cpp"
