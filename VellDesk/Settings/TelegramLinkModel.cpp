/*
 * Keeps the state of linking a Telegram account: the last known status, a pending pairing, the
 * typed code, an error text and a loading flag, with changed() telling views to read them again.
 * Connecting obtains a pairing and starts a detached poll that silently reloads the status until
 * the account is linked, the pairing expires or the poll is stopped. Claiming a code or
 * disconnecting ends that poll. Visible operations exclude one another through the loading flag,
 * while silent loads ignore it, so a generation counter decides whether a loaded status is still
 * current.
 */
#include "Settings/TelegramLinkModel.h"

#include "Client/AccountClient.h"
#include "Core/Detached.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Async/Sleep.h"
#include "Settings/SettingsText.h"

#include <QStringList>
#include <QUrl>

namespace vell {

using settingstext::qt;

TelegramLinkModel::TelegramLinkModel(const SettingsContext& context, WallClock now, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_now(std::move(now))
{
    // Calling an empty std::function throws, so a missing wall clock is replaced by the system
    // clock here and m_now can be called unchecked afterwards.
    if (!m_now) {
        m_now
            = [] { return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()); };
    }
}

TelegramLinkModel::~TelegramLinkModel()
{
    // The poll runs detached, so cancelling its token here is what tells it to end with the model.
    stopTelegramLinkPolling();
}

void TelegramLinkModel::setTelegramLinkCode(const QString& code)
{
    // An unchanged value emits nothing, so a field that writes its text back on changed() does not
    // start a loop.
    if (m_telegramLinkCode == code)
        return;
    m_telegramLinkCode = code;
    Q_EMIT changed();
}

void TelegramLinkModel::setTelegramShowCodeEntry(bool open)
{
    if (m_telegramShowCodeEntry == open)
        return;
    m_telegramShowCodeEntry = open;
    Q_EMIT changed();
}

bool TelegramLinkModel::canClaimTelegramCode() const
{
    // Mirrors the two early returns of claimTelegramCode; keep them in step, or an enabled button
    // would do nothing.
    return !m_telegramLoading && !m_telegramLinkCode.trimmed().isEmpty();
}

// A visible load is skipped while another visible operation runs, and reports its failure. A
// silent one runs regardless, never touches the loading flag, and leaves the state as it was when
// it fails, so one missed poll shows no error.
QCoro::Task<void> TelegramLinkModel::loadTelegramStatus(bool silent)
{
    auto alive = m_lifetime.alive();
    if (!silent) {
        if (m_telegramLoading)
            co_return;
        m_telegramLoading = true;
        Q_EMIT changed();
    }
    // Taken before the request to detect a newer status afterwards. If it is 4 here and a claim
    // stores its status meanwhile, the counter becomes 5 and this reply is dropped.
    const quint64 generation = m_telegramStatusGeneration;
    auto reply = co_await captured(m_context.client->account().getTelegramLink());
    if (!alive)
        co_return;
    if (!reply.failed() && generation != m_telegramStatusGeneration) {
        // A claim, an unlink or another load stored a newer status while
        // this one was on the way: the older answer is dropped.
        if (!silent) {
            m_telegramLoading = false;
            Q_EMIT changed();
        }
        co_return;
    }
    if (reply.failed()) {
        if (silent)
            co_return;
        m_telegramError = ServiceSectionsModelTr::tr("Couldn't load Telegram status: %1")
                              .arg(settingstext::describe(reply.error()));
        m_telegramLoading = false;
        Q_EMIT changed();
        co_return;
    }
    storeTelegramStatus(std::move(reply).value());
    // A linked account needs no pairing or code. When the poll itself made this call, stopping it
    // here cancels its own token; it then returns on seeing the linked status.
    if (m_telegramStatus->linked) {
        m_telegramPairing.reset();
        m_telegramLinkCode.clear();
        stopTelegramLinkPolling();
    }
    m_telegramError.reset();
    if (!silent)
        m_telegramLoading = false;
    Q_EMIT changed();
}

// Every new status has to be stored through here: without the increment, a load already on the way
// could overwrite it with an older answer.
void TelegramLinkModel::storeTelegramStatus(TelegramLinkStatus status)
{
    m_telegramStatus = std::move(status);
    ++m_telegramStatusGeneration;
}

void TelegramLinkModel::stopTelegramLinkPolling()
{
    if (!m_telegramPoll)
        return;
    m_telegramPoll->cancel();
    m_telegramPoll.reset();
}

// The expiry is wall-clock time while the poll runs on the context's clock, so only the time left
// is carried over. With expiry at 10:05:00, now 10:00:00 and the clock at 1000 s, the deadline is
// 1300 s. An expiry already past gives a deadline behind the clock, and the poll ends without a
// request.
void TelegramLinkModel::startTelegramLinkPolling(Timestamp until)
{
    // Replacing the source without cancelling it would leave two polls running.
    stopTelegramLinkPolling();
    Clock& clock = *m_context.clock;
    const auto left = std::chrono::duration_cast<Clock::Duration>(until - m_now());
    m_telegramPoll = std::make_unique<CancellationSource>();
    startDetached(pollTelegramLink(clock.now() + left, m_telegramPoll->token()));
}

QCoro::Task<void> TelegramLinkModel::pollTelegramLink(Clock::Duration deadline, CancellationToken token)
{
    auto alive = m_lifetime.alive();
    Clock& clock = *m_context.clock;
    // The deadline is tested before the sleep, not after it, so the last load may go out shortly
    // after the pairing has expired.
    while (!token.isCancelled() && clock.now() < deadline) {
        const Clock::Duration interval = kTelegramPollInterval;
        auto slept = co_await captured(sleepFor(interval, token, clock));
        // The model may be gone after any wait, so alive is tested first, before members are used.
        // A failed sleep ends the poll as well.
        if (!alive || slept.failed() || token.isCancelled())
            co_return;
        co_await loadTelegramStatus(true);
        if (!alive || (m_telegramStatus && m_telegramStatus->linked))
            co_return;
    }
}

QCoro::Task<void> TelegramLinkModel::connectTelegram()
{
    // Taken before the first wait: the guard is a local of the coroutine and can still be asked
    // once the model has been destroyed, when reading a member could not.
    auto alive = m_lifetime.alive();
    if (m_telegramLoading)
        co_return;
    // The poll belongs to the previous pairing, so it stops before a new one is requested; a new
    // poll starts only if that request succeeds.
    stopTelegramLinkPolling();
    m_telegramLoading = true;
    Q_EMIT changed();
    auto reply = co_await captured(m_context.client->account().startTelegramLink());
    if (!alive)
        co_return;
    if (reply.failed()) {
        m_telegramError = ServiceSectionsModelTr::tr("Couldn't start Telegram pairing: %1")
                              .arg(settingstext::describe(reply.error()));
    } else {
        m_telegramPairing = std::move(reply).value();
        m_telegramError.reset();
        startTelegramLinkPolling(m_telegramPairing->expiresAt);
    }
    m_telegramLoading = false;
    Q_EMIT changed();
}

QCoro::Task<void> TelegramLinkModel::claimTelegramCode()
{
    auto alive = m_lifetime.alive();
    if (m_telegramLoading)
        co_return;
    // The code is copied before the wait, so edits made to the field meanwhile do not alter what
    // is sent.
    const QString code = m_telegramLinkCode.trimmed();
    if (code.isEmpty())
        co_return;
    m_telegramLoading = true;
    Q_EMIT changed();
    auto reply = co_await captured(m_context.client->account().claimTelegramLink(code));
    if (!alive)
        co_return;
    // On failure the typed code and any pairing stay, so the user can correct the code and try
    // again while a running poll carries on.
    if (reply.failed()) {
        m_telegramError = ServiceSectionsModelTr::tr("Couldn't link Telegram with this code: %1")
                              .arg(settingstext::describe(reply.error()));
    } else {
        storeTelegramStatus(std::move(reply).value());
        m_telegramPairing.reset();
        m_telegramLinkCode.clear();
        stopTelegramLinkPolling();
        m_telegramError.reset();
    }
    m_telegramLoading = false;
    Q_EMIT changed();
}

// Works in two requests: the unlink, then a fetch of the resulting status, which is stored rather
// than assumed. The loading flag stays set across both, and a failure of either ends in the same
// error text.
QCoro::Task<void> TelegramLinkModel::disconnectTelegram()
{
    auto alive = m_lifetime.alive();
    if (m_telegramLoading)
        co_return;
    m_telegramLoading = true;
    Q_EMIT changed();
    auto unlinked = co_await captured(m_context.client->account().deleteTelegramLink());
    if (!alive)
        co_return;
    std::exception_ptr error = unlinked.error();
    if (!error) {
        m_telegramPairing.reset();
        m_telegramLinkCode.clear();
        stopTelegramLinkPolling();
        // Shows the cleared pairing and code right away, before the second request is answered.
        Q_EMIT changed();
        auto status = co_await captured(m_context.client->account().getTelegramLink());
        if (!alive)
            co_return;
        if (status.failed()) {
            error = status.error();
        } else {
            storeTelegramStatus(std::move(status).value());
            m_telegramError.reset();
        }
    }
    if (error) {
        m_telegramError
            = ServiceSectionsModelTr::tr("Couldn't disconnect Telegram: %1").arg(settingstext::describe(error));
    }
    m_telegramLoading = false;
    Q_EMIT changed();
}

bool TelegramLinkModel::openTelegram(const TelegramPairing& pairing)
{
    // The link comes from the service: only Telegram's own scheme is opened,
    // never a web page, a file or another application's handler.
    const QUrl url(qt(pairing.deepLink), QUrl::StrictMode);
    // The conditions run left to right, so the presenter is asked only for a valid tg link. A
    // missing presenter counts as a failure to open and sets the same error.
    const bool opened = url.isValid() && url.scheme().compare(QLatin1String("tg"), Qt::CaseInsensitive) == 0
        && m_context.presenter && m_context.presenter->openUrl(url);
    if (!opened) {
        m_telegramError = ServiceSectionsModelTr::tr("Couldn't open Telegram.");
        Q_EMIT changed();
    }
    return opened;
}

// Picks the most specific label available: username "sample" gives "@sample"; without one, first
// name " Sam " and no last name give "Sam"; with neither, or no status yet, the plain "Connected"
// is returned.
QString TelegramLinkModel::telegramAccountLabel() const
{
    //: Settings, Telegram: state of a linked Telegram account
    const QString connected = ServiceSectionsModelTr::tr("Connected");
    if (!m_telegramStatus)
        return connected;
    if (m_telegramStatus->username && !m_telegramStatus->username->empty())
        return QLatin1Char('@') + qt(*m_telegramStatus->username);
    QStringList names;
    for (const auto& name : { m_telegramStatus->firstName, m_telegramStatus->lastName }) {
        // Trimming first keeps a name made of blanks from adding a stray space to the joined
        // label.
        const QString trimmed = name ? qt(*name).trimmed() : QString();
        if (!trimmed.isEmpty())
            names << trimmed;
    }
    return names.isEmpty() ? connected : names.join(QLatin1Char(' '));
}

QString TelegramLinkModel::telegramIntroduction() const
{
    const QString handle = QString::fromLatin1(kTelegramBotHandle);
    // The handle is filled in after translation, so translated texts must keep the %1 placeholder.
    return ServiceSectionsModelTr::tr(
        "Connect @%1 to send voice messages, videos, and text questions to Vell. You can start from VellDesk or enter "
        "a code from the bot.")
        .arg(handle);
}

QString TelegramLinkModel::telegramFooter() const
{
    return ServiceSectionsModelTr::tr(
        "Media sent to the bot is transcribed, summarized, and saved to your Inbox. Text messages are handled as Vell "
        "questions.");
}

} // namespace vell
