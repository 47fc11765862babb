/*
 * Holds one inbox item together with its loading, deletion and summary audio, and talks to the
 * service on the panel's behalf. The operations are coroutines that set a flag, emit changed,
 * await the service, then store the result or an error text and emit changed again. After a wait
 * they test the lifetime guard before using a member, since the object may be gone by then.
 * Playback is tracked by a token that is replaced at each start and stop, so a timer left from
 * earlier playback can be recognised and ignored.
 */
#include "Inbox/InboxItemViewModel.h"

#include "Client/InboxClient.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Async/Sleep.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "Platform/SummaryAudioPlaybackError.h"

#include <cmath>

namespace vell {

namespace {

// The states in which the service is still working, and so the condition for polling on. With no
// item there is nothing to wait for.
bool isItemProcessing(const std::optional<Item>& item)
{
    return item && (item->status == "fetching" || item->status == "summarizing");
}

bool isSummaryAudioJobRunning(const std::optional<SummaryAudioState>& audio)
{
    return audio && (audio->status == "queued" || audio->status == "running");
}

} // namespace

InboxItemViewModel::InboxItemViewModel(QString itemId, Services services, QObject* parent)
    : QObject(parent)
    , m_itemId(std::move(itemId))
    , m_services(std::move(services))
{
    // Both defaults are filled in here, so later code uses the clock and the player factory
    // without a check. The client may stay null and is tested before each operation.
    if (!m_services.clock)
        m_services.clock = &Clock::system();
    if (!m_services.makePlayer)
        m_services.makePlayer = makeDefaultSummaryAudioPlayer();
}

InboxItemViewModel::~InboxItemViewModel()
{
    // The timer's callback refers to this object, so a pending one is cancelled first.
    if (m_playbackTimer != 0)
        m_services.clock->cancel(m_playbackTimer);
    if (m_summaryAudioPlayer)
        m_summaryAudioPlayer->stop();
}

void InboxItemViewModel::setErrorMessage(std::optional<QString> message)
{
    m_errorMessage = std::move(message);
    Q_EMIT changed();
}

bool InboxItemViewModel::showsGeneratingSummaryAudio() const
{
    // True for a request made from here and also for a job the fetched item reports, such as one
    // already running when the panel opened.
    return m_isGeneratingSummaryAudio || (m_item && isSummaryAudioJobRunning(m_item->summaryAudio));
}

// Sets the text without emitting changed, unlike setErrorMessage(); the callers emit once their
// other fields are settled.
void InboxItemViewModel::setFailure(const std::exception_ptr& error)
{
    m_errorMessage = UserFacingErrorFormatter::message(error, UserFacingErrorContext::generic);
}

QCoro::Task<void> InboxItemViewModel::loadAndPoll(CancellationToken token)
{
    if (!m_services.client)
        co_return;
    auto alive = m_lifetime.alive();
    APIClient* client = m_services.client;
    Clock& clock = *m_services.clock;
    const QString itemId = m_itemId;
    m_isLoading = true;
    Q_EMIT changed();
    auto first = co_await captured(client->inbox().getItem(itemId));
    if (!alive)
        co_return;
    if (first.failed()) {
        setFailure(first.error());
    } else {
        m_item = std::move(first).value();
        m_errorMessage.reset();
        Q_EMIT itemUpdated();
    }
    // Cleared on success and failure alike, and before changed is emitted, or the panel would stay
    // on its loading page.
    m_isLoading = false;
    Q_EMIT changed();
    // A failed refetch keeps the old item, so its status still reads as processing and the loop
    // tries again after the next interval. If the first load fails and no earlier item is held,
    // the loop never starts.
    while (!token.isCancelled() && isItemProcessing(m_item)) {
        co_await captured(sleepFor(kPollInterval, token, clock));
        // The outcome of the sleep is ignored; this test decides whether it ended by cancellation.
        // A cancellation during the request below does not discard the answer: it is stored, and
        // the loop then ends.
        if (!alive || token.isCancelled())
            co_return;
        auto again = co_await captured(client->inbox().getItem(itemId));
        if (!alive)
            co_return;
        if (again.failed()) {
            setFailure(again.error());
        } else {
            m_item = std::move(again).value();
            m_errorMessage.reset();
            Q_EMIT itemUpdated();
        }
        Q_EMIT changed();
    }
}

// Reserves the deletion while the user is being asked. On true, the caller must follow with
// cancelDelete() or deleteItem(), or later attempts are refused.
bool InboxItemViewModel::beginDelete()
{
    if (m_isDeleting || !m_services.client)
        return false;
    m_isDeleting = true;
    return true;
}

void InboxItemViewModel::cancelDelete()
{
    m_isDeleting = false;
}

QCoro::Task<bool> InboxItemViewModel::deleteItem()
{
    if (!m_services.client)
        co_return false;
    auto alive = m_lifetime.alive();
    // Set again so that the method also works without a preceding beginDelete().
    m_isDeleting = true;
    auto outcome = co_await captured(m_services.client->inbox().deleteItem(m_itemId));
    if (!alive)
        co_return false;
    m_isDeleting = false;
    if (outcome.failed())
        setFailure(outcome.error());
    Q_EMIT changed();
    co_return !outcome.failed();
}

QCoro::Task<void> InboxItemViewModel::createSummaryAudio()
{
    if (m_isGeneratingSummaryAudio || !m_services.client)
        co_return;
    auto alive = m_lifetime.alive();
    // Stays set until polling has finished, which blocks a second request for the whole time and
    // keeps the progress display on.
    m_isGeneratingSummaryAudio = true;
    Q_EMIT changed();
    auto outcome = co_await captured(m_services.client->inbox().generateItemSummaryAudio(m_itemId));
    if (!alive)
        co_return;
    if (outcome.failed()) {
        setFailure(outcome.error());
    } else {
        // Puts the returned job state into the held item, so the panel reflects it before the
        // first refetch. Without an item there is nothing to attach it to, but polling still goes
        // ahead.
        if (m_item)
            m_item = m_item->withSummaryAudio(std::move(outcome).value());
        Q_EMIT changed();
        co_await pollSummaryAudio();
        if (!alive)
            co_return;
    }
    m_isGeneratingSummaryAudio = false;
    Q_EMIT changed();
}

// Waits, refetches the item and stops once its audio job is no longer queued or running. It also
// ends at the first failed request, unlike loadAndPoll(), and after kSummaryAudioPasses rounds, so
// a job that never finishes cannot keep it going.
QCoro::Task<void> InboxItemViewModel::pollSummaryAudio()
{
    auto alive = m_lifetime.alive();
    APIClient* client = m_services.client;
    Clock& clock = *m_services.clock;
    const QString itemId = m_itemId;
    for (int pass = 1; pass <= kSummaryAudioPasses; ++pass) {
        // This token is a new one, not the one the panel cancels on hiding, so the wait is not cut
        // short when the panel is hidden.
        co_await captured(sleepFor(kPollInterval, CancellationToken(), clock));
        if (!alive)
            co_return;
        auto outcome = co_await captured(client->inbox().getItem(itemId));
        if (!alive)
            co_return;
        if (outcome.failed()) {
            setFailure(outcome.error());
            Q_EMIT changed();
            co_return;
        }
        m_item = std::move(outcome).value();
        Q_EMIT changed();
        if (!isSummaryAudioJobRunning(m_item->summaryAudio))
            co_return;
    }
}

QCoro::Task<void> InboxItemViewModel::playOrStopSummaryAudio()
{
    if (m_isPlayingSummaryAudio) {
        stopSummaryAudio();
        co_return;
    }
    if (!m_services.client || m_isDownloadingSummaryAudio)
        co_return;
    auto alive = m_lifetime.alive();
    // Covers the download and the making of the player, so another call in that time returns
    // above. Each path below that still has a live object clears it.
    m_isDownloadingSummaryAudio = true;
    Q_EMIT changed();
    auto bytes = co_await captured(m_services.client->inbox().downloadItemSummaryAudio(m_itemId));
    if (!alive)
        co_return;
    if (bytes.failed()) {
        setFailure(bytes.error());
        m_isDownloadingSummaryAudio = false;
        Q_EMIT changed();
        co_return;
    }
    auto made = co_await captured(m_services.makePlayer(std::move(bytes).value()));
    if (!alive)
        co_return;
    if (made.failed()) {
        // The factory can succeed and still return no player; that is reported as a playback
        // error.
        setFailure(made.error());
    } else if (std::unique_ptr<SummaryAudioPlaying> player = std::move(made).value(); !player) {
        m_errorMessage = SummaryAudioPlaybackError().localizedDescription();
    } else {
        player->prepareToPlay();
        // The new player must start before the old one is stopped and replaced, so a failed start
        // leaves the present one untouched.
        if (!player->play()) {
            // Whatever plays now stays as it is.
            m_errorMessage = SummaryAudioPlaybackError().localizedDescription();
        } else {
            if (m_summaryAudioPlayer)
                m_summaryAudioPlayer->stop();
            m_summaryAudioPlayer = std::move(player);
            m_isPlayingSummaryAudio = true;
            m_summaryAudioPlaybackToken = QUuid::createUuid();
            const double length = m_summaryAudioPlayer->duration();
            // A negative or NaN length fails the comparison and becomes 0, which watchPlayback()
            // treats as unknown.
            watchPlayback(m_summaryAudioPlaybackToken, length > 0 ? length : 0);
        }
    }
    m_isDownloadingSummaryAudio = false;
    Q_EMIT changed();
}

// Ends the playing state by time: a timer fires shortly after the audio should be over. A length
// of 12.5 s gives 12.75 s; one that is zero or infinite gives 1 s. The arithmetic takes
// Clock::Duration to count nanoseconds, and the cap of 1e6 s keeps the product at 1e15, well
// inside 64 bits.
void InboxItemViewModel::watchPlayback(QUuid token, double duration)
{
    Clock::Duration wait = std::chrono::seconds(1);
    if (duration > 0 && std::isfinite(duration)) {
        const double nanoseconds = std::min(duration, 1e6) * 1e9;
        wait = Clock::Duration(static_cast<Clock::Duration::rep>(nanoseconds)) + std::chrono::milliseconds(250);
    }
    auto alive = m_lifetime.alive();
    if (m_playbackTimer != 0)
        m_services.clock->cancel(m_playbackTimer);
    m_playbackTimer = m_services.clock->scheduleAfter(wait, [this, alive, token] {
        if (!alive)
            return;
        // The timer has fired, so its id is cleared before anything else; a later cancel would
        // otherwise be given a spent id.
        m_playbackTimer = 0;
        // A stop or a newer start has replaced the token in the meantime, and this timer must not
        // end that state.
        if (m_summaryAudioPlaybackToken != token)
            return;
        m_isPlayingSummaryAudio = false;
        m_summaryAudioPlayer.reset();
        Q_EMIT changed();
    });
}

void InboxItemViewModel::stopSummaryAudio()
{
    // The new token disarms a pending timer without cancelling it: when it fires, the tokens
    // differ and it changes nothing but its own id.
    m_summaryAudioPlaybackToken = QUuid::createUuid();
    if (m_summaryAudioPlayer)
        m_summaryAudioPlayer->stop();
    m_summaryAudioPlayer.reset();
    m_isPlayingSummaryAudio = false;
    Q_EMIT changed();
}

} // namespace vell

#include "moc_InboxItemViewModel.cpp"
