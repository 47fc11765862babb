#include "Inbox/InboxItemDetail.h"

#include "Client/APIClient.h"
#include "Foundation/APIError.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Async/Sleep.h"
#include "Foundation/Text/LanguageManager.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "Inbox/InboxPresenter.h"
#include "Inbox/InboxText.h"
#include "Inbox/InboxWidgets.h"
#include "Inbox/InlineMessageRow.h"
#include "Inbox/ItemDetailView.h"
#include "Library/SummaryAudioPlaybackError.h"
#include "Shell/DesignSystem.h"
#include "Shell/Detached.h"
#include "UI/ContentUnavailableViewCompat.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace vell {

namespace {

bool isProcessing(const std::optional<Item>& item)
{
    return item && (item->status == "fetching" || item->status == "summarizing");
}

bool isAudioJobRunning(const std::optional<SummaryAudioState>& audio)
{
    return audio && (audio->status == "queued" || audio->status == "running");
}

} // namespace

InboxItemDetail::InboxItemDetail(QString itemId, Services services, QWidget* parent)
    : QWidget(parent)
    , m_itemId(std::move(itemId))
    , m_services(std::move(services))
{
    if (!m_services.clock)
        m_services.clock = &Clock::system();
    if (!m_services.makePlayer)
        m_services.makePlayer = makeDefaultSummaryAudioPlayer();
    setObjectName(QStringLiteral("mac-inbox-item-detail"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_states = new QStackedWidget(this);
    layout->addWidget(m_states);
    m_loading = makeInboxLoadingView(QStringLiteral("mac-inbox-item-loading"), m_states);
    m_states->addWidget(m_loading);
    m_unavailable = new ContentUnavailableViewCompat(inboxText(QT_TRANSLATE_NOOP("Inbox", "Item unavailable")),
        QStringLiteral("doc.questionmark"), QString(), m_states);
    m_unavailable->setObjectName(QStringLiteral("mac-inbox-item-unavailable"));
    m_states->addWidget(m_unavailable);
    m_shown = new QWidget(m_states);
    m_shownLayout = new QVBoxLayout(m_shown);
    m_shownLayout->setContentsMargins(0, 0, 0, 0);
    m_shownLayout->setSpacing(0);
    m_states->addWidget(m_shown);
    // Every text of the panel and of the item's page follows the interface language.
    connect(&LanguageManager::shared(), &LanguageManager::currentChanged, this, [this] { render(); });
    render();
}

InboxItemDetail::~InboxItemDetail()
{
    if (m_appearance)
        m_appearance->cancel();
    if (m_playbackTimer != 0)
        m_services.clock->cancel(m_playbackTimer);
    if (m_summaryAudioPlayer)
        m_summaryAudioPlayer->stop();
}

void InboxItemDetail::setErrorMessage(std::optional<QString> message)
{
    m_errorMessage = std::move(message);
    render();
}

bool InboxItemDetail::showsGeneratingSummaryAudio() const
{
    return m_isGeneratingSummaryAudio || (m_item && isAudioJobRunning(m_item->summaryAudio));
}

void InboxItemDetail::setFailure(const std::exception_ptr& error)
{
    m_errorMessage = UserFacingErrorFormatter::message(error, UserFacingErrorContext::generic);
}

void InboxItemDetail::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_appearance)
        return;
    m_appearance.emplace();
    startDetached(loadAndPoll(m_appearance->token()));
}

void InboxItemDetail::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_appearance) {
        m_appearance->cancel();
        m_appearance.reset();
    }
    // Summary audio does not go on playing for a panel nobody sees.
    if (m_isPlayingSummaryAudio || m_summaryAudioPlayer)
        stopSummaryAudio();
}

void InboxItemDetail::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        render();
}

QCoro::Task<void> InboxItemDetail::loadAndPoll(CancellationToken token)
{
    if (!m_services.client)
        co_return;
    auto alive = m_lifetime.alive();
    APIClient* client = m_services.client;
    Clock& clock = *m_services.clock;
    const QString itemId = m_itemId;
    m_isLoading = true;
    render();
    auto first = co_await captured(client->getItem(itemId));
    if (!alive)
        co_return;
    if (first.failed()) {
        setFailure(first.error());
    } else {
        m_item = std::move(first).value();
        m_errorMessage.reset();
        Q_EMIT updated();
    }
    m_isLoading = false;
    render();
    while (!token.isCancelled() && isProcessing(m_item)) {
        co_await captured(sleepFor(kPollInterval, token, clock));
        if (!alive || token.isCancelled())
            co_return;
        auto again = co_await captured(client->getItem(itemId));
        if (!alive)
            co_return;
        if (again.failed()) {
            setFailure(again.error());
        } else {
            m_item = std::move(again).value();
            m_errorMessage.reset();
            Q_EMIT updated();
        }
        render();
    }
}

QCoro::Task<void> InboxItemDetail::deleteCurrentItem()
{
    if (m_isDeleting || !m_services.client)
        co_return;
    auto alive = m_lifetime.alive();
    m_isDeleting = true;
    // An item deletion cannot be undone: the user confirms it first.
    const bool confirmed = m_services.presenter ? co_await m_services.presenter->confirmDeleteItem(this) : true;
    if (!alive)
        co_return;
    if (!confirmed) {
        m_isDeleting = false;
        co_return;
    }
    auto outcome = co_await captured(m_services.client->deleteItem(m_itemId));
    if (!alive)
        co_return;
    m_isDeleting = false;
    if (outcome.failed()) {
        setFailure(outcome.error());
        render();
        co_return;
    }
    render();
    Q_EMIT deleted();
}

QCoro::Task<void> InboxItemDetail::createSummaryAudio()
{
    if (m_isGeneratingSummaryAudio || !m_services.client)
        co_return;
    auto alive = m_lifetime.alive();
    m_isGeneratingSummaryAudio = true;
    render();
    auto outcome = co_await captured(m_services.client->generateItemSummaryAudio(m_itemId));
    if (!alive)
        co_return;
    if (outcome.failed()) {
        setFailure(outcome.error());
    } else {
        if (m_item)
            m_item = m_item->withSummaryAudio(std::move(outcome).value());
        render();
        co_await pollSummaryAudio();
        if (!alive)
            co_return;
    }
    m_isGeneratingSummaryAudio = false;
    render();
}

QCoro::Task<void> InboxItemDetail::pollSummaryAudio()
{
    auto alive = m_lifetime.alive();
    APIClient* client = m_services.client;
    Clock& clock = *m_services.clock;
    const QString itemId = m_itemId;
    for (int pass = 1; pass <= kSummaryAudioPasses; ++pass) {
        co_await captured(sleepFor(kPollInterval, CancellationToken(), clock));
        if (!alive)
            co_return;
        auto outcome = co_await captured(client->getItem(itemId));
        if (!alive)
            co_return;
        if (outcome.failed()) {
            setFailure(outcome.error());
            render();
            co_return;
        }
        m_item = std::move(outcome).value();
        render();
        if (!isAudioJobRunning(m_item->summaryAudio))
            co_return;
    }
}

QCoro::Task<void> InboxItemDetail::playOrStopSummaryAudio()
{
    if (m_isPlayingSummaryAudio) {
        stopSummaryAudio();
        co_return;
    }
    if (!m_services.client || m_isDownloadingSummaryAudio)
        co_return;
    auto alive = m_lifetime.alive();
    m_isDownloadingSummaryAudio = true;
    render();
    auto bytes = co_await captured(m_services.client->downloadItemSummaryAudio(m_itemId));
    if (!alive)
        co_return;
    if (bytes.failed()) {
        setFailure(bytes.error());
        m_isDownloadingSummaryAudio = false;
        render();
        co_return;
    }
    auto made = co_await captured(m_services.makePlayer(std::move(bytes).value()));
    if (!alive)
        co_return;
    std::unique_ptr<SummaryAudioPlaying> player = made.failed() ? nullptr : std::move(made).value();
    if (made.failed()) {
        setFailure(made.error());
    } else if (!player) {
        m_errorMessage = SummaryAudioPlaybackError().localizedDescription();
    } else {
        player->prepareToPlay();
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
            watchPlayback(m_summaryAudioPlaybackToken, length > 0 ? length : 0);
        }
    }
    m_isDownloadingSummaryAudio = false;
    render();
}

void InboxItemDetail::watchPlayback(QUuid token, double duration)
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
        m_playbackTimer = 0;
        if (m_summaryAudioPlaybackToken != token)
            return;
        m_isPlayingSummaryAudio = false;
        m_summaryAudioPlayer.reset();
        render();
    });
}

void InboxItemDetail::stopSummaryAudio()
{
    m_summaryAudioPlaybackToken = QUuid::createUuid();
    if (m_summaryAudioPlayer)
        m_summaryAudioPlayer->stop();
    m_summaryAudioPlayer.reset();
    m_isPlayingSummaryAudio = false;
    render();
}

void InboxItemDetail::render()
{
    if (m_isLoading) {
        m_states->setCurrentWidget(m_loading);
    } else if (!m_item) {
        m_unavailable->setTitle(inboxText(QT_TRANSLATE_NOOP("Inbox", "Item unavailable")));
        m_unavailable->setDescription(m_errorMessage.value_or(QString()));
        m_states->setCurrentWidget(m_unavailable);
    } else {
        if (m_errorMessage) {
            if (!m_message) {
                m_message = new InlineMessageRow(
                    QStringLiteral("exclamationmark.triangle.fill"), *m_errorMessage, design::signalRed(), m_shown);
                connect(m_message, &InlineMessageRow::dismissed, this, [this] { setErrorMessage(std::nullopt); });
                m_message->setObjectName(QStringLiteral("mac-inbox-item-error"));
                m_shownLayout->insertWidget(0, m_message);
            }
            m_message->setMessage(*m_errorMessage);
            m_message->show();
        } else if (m_message) {
            m_message->hide();
        }
        ItemDetailView::Inputs inputs { *m_item, showsGeneratingSummaryAudio(), m_isDownloadingSummaryAudio,
            m_isPlayingSummaryAudio };
        if (!m_detail) {
            m_detail = new ItemDetailView(std::move(inputs), m_shown);
            connect(m_detail, &ItemDetailView::deleteRequested, this, [this] { startDetached(deleteCurrentItem()); });
            connect(m_detail, &ItemDetailView::generateSummaryAudioRequested, this,
                [this] { startDetached(createSummaryAudio()); });
            connect(m_detail, &ItemDetailView::playSummaryAudioRequested, this,
                [this] { startDetached(playOrStopSummaryAudio()); });
            connect(m_detail, &ItemDetailView::urlOpenRequested, this, [this](const QUrl& url) {
                if (m_services.presenter)
                    m_services.presenter->openUrl(url);
            });
            m_shownLayout->addWidget(m_detail, 1);
        } else {
            m_detail->setInputs(std::move(inputs));
        }
        m_states->setCurrentWidget(m_shown);
    }
    Q_EMIT stateChanged();
}

} // namespace vell
