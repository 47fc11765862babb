/*
 * Displays one inbox item and passes the user's actions on to its model. Showing the panel starts
 * a detached load-and-poll run, and hiding it cancels that run. The model reports back through its
 * changed signal, which leads to render(), where one of three pages is picked: loading,
 * unavailable or the item. Coroutines that wait here can outlast the panel, so they check the
 * lifetime guard before touching it again.
 */
#include "Inbox/InboxItemDetail.h"

#include "Core/Detached.h"
#include "Design/DesignSystem.h"
#include "Foundation/Text/LanguageManager.h"
#include "Inbox/InboxPresenter.h"
#include "Inbox/InboxText.h"
#include "Inbox/InboxTr.h"
#include "Inbox/InboxWidgets.h"
#include "Inbox/InlineMessageRow.h"
#include "Inbox/ItemDetailView.h"
#include "UI/EmptyStateView.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vell {

// The model is a child of the panel and is deleted with it. Its signals are connected before the
// first render(), which already reads the model and needs the three pages to exist.
InboxItemDetail::InboxItemDetail(QString itemId, Services services, QWidget* parent)
    : QWidget(parent)
    , m_presenter(services.presenter)
    , m_model(new InboxItemViewModel(std::move(itemId),
          InboxItemViewModel::Services { services.client, services.clock, std::move(services.makePlayer) }, this))
{
    connect(m_model, &InboxItemViewModel::itemUpdated, this, &InboxItemDetail::updated);
    connect(m_model, &InboxItemViewModel::changed, this, &InboxItemDetail::render);
    setObjectName(QStringLiteral("mac-inbox-item-detail"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_states = new QStackedWidget(this);
    layout->addWidget(m_states);
    m_loading = makeInboxLoadingView(QStringLiteral("mac-inbox-item-loading"), m_states);
    m_states->addWidget(m_loading);
    m_unavailable
        = new EmptyStateView(InboxTr::tr("Item unavailable"), QStringLiteral("doc.questionmark"), QString(), m_states);
    m_unavailable->setObjectName(QStringLiteral("mac-inbox-item-unavailable"));
    m_states->addWidget(m_unavailable);
    m_shown = new QWidget(m_states);
    m_shownLayout = new QVBoxLayout(m_shown);
    m_shownLayout->setContentsMargins(0, 0, 0, 0);
    m_shownLayout->setSpacing(0);
    m_states->addWidget(m_shown);
    // Every text of the panel and of the item's page follows the interface language.
    render();
}

// The detached poll holds a token from this source; cancelling it lets the poll end although no
// hide event came first.
InboxItemDetail::~InboxItemDetail()
{
    if (m_appearance)
        m_appearance->cancel();
}

void InboxItemDetail::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A filled m_appearance means a run has already been started for this appearance, so a
    // repeated show event does not begin a second poll. After a hide it is empty again, and the
    // next show fetches the item anew.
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
    if (m_model->isPlayingSummaryAudio() || m_model->hasPlayer())
        m_model->stopSummaryAudio();
}

void InboxItemDetail::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The texts are set in code, so they are looked up again here; render() translates those it
    // sets itself.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        render();
}

QCoro::Task<void> InboxItemDetail::deleteCurrentItem()
{
    // Claims the deletion before the question is asked, so a second request made while the dialog
    // is open returns here. The claim is released by cancelDelete() on a no and by deleteItem()
    // once the service has answered.
    if (!m_model->beginDelete())
        co_return;
    auto alive = m_lifetime.alive();
    // With no presenter there is nobody to ask, and the deletion goes ahead as if confirmed.
    const bool confirmed = m_presenter ? co_await m_presenter->confirmDeleteItem(this) : true;
    // The panel may have been destroyed while the dialog was open, and the model with it; neither
    // may be used then, not even to release the claim.
    if (!alive)
        co_return;
    if (!confirmed) {
        m_model->cancelDelete();
        co_return;
    }
    auto request = m_model->deleteItem();
    const bool removed = co_await std::move(request);
    if (alive && removed)
        Q_EMIT deleted();
}

// Brings the widgets in line with the model after each change. Loading takes precedence: when the
// panel is shown again, the loading page covers an item fetched earlier until the new answer
// arrives.
void InboxItemDetail::render()
{
    const std::optional<Item>& item = m_model->item();
    const std::optional<QString>& errorMessage = m_model->errorMessage();
    if (m_model->isLoading()) {
        m_states->setCurrentWidget(m_loading);
    } else if (!item) {
        m_unavailable->setTitle(InboxTr::tr("Item unavailable"));
        m_unavailable->setDescription(errorMessage.value_or(QString()));
        m_states->setCurrentWidget(m_unavailable);
    } else {
        if (errorMessage) {
            // The row is created at the first failure, placed above the page and from then on only
            // hidden or shown. Dismissing it clears the model's message, whose changed signal
            // leads back here and hides the row.
            if (!m_message) {
                m_message = new InlineMessageRow(
                    QStringLiteral("exclamationmark.triangle.fill"), *errorMessage, design::TextTone::signal, m_shown);
                connect(m_message, &InlineMessageRow::dismissed, this, [this] { setErrorMessage(std::nullopt); });
                m_message->setObjectName(QStringLiteral("mac-inbox-item-error"));
                m_shownLayout->insertWidget(0, m_message);
            }
            m_message->setMessage(*errorMessage);
            m_message->show();
        } else if (m_message) {
            m_message->hide();
        }
        ItemDetailView::Inputs inputs { *item, m_model->showsGeneratingSummaryAudio(),
            m_model->isDownloadingSummaryAudio(), m_model->isPlayingSummaryAudio() };
        // Built with the first item and given new inputs afterwards. The page therefore survives
        // the polls, and its signals are connected just once; connecting again on each render
        // would start every request several times.
        if (!m_detail) {
            m_detail = new ItemDetailView(std::move(inputs), m_shown);
            connect(m_detail, &ItemDetailView::deleteRequested, this, [this] { startDetached(deleteCurrentItem()); });
            connect(m_detail, &ItemDetailView::generateSummaryAudioRequested, this,
                [this] { startDetached(m_model->createSummaryAudio()); });
            connect(m_detail, &ItemDetailView::playSummaryAudioRequested, this,
                [this] { startDetached(m_model->playOrStopSummaryAudio()); });
            connect(m_detail, &ItemDetailView::urlOpenRequested, this, [this](const QUrl& url) {
                if (m_presenter)
                    m_presenter->openUrl(url);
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

#include "moc_InboxItemDetail.cpp"
