#pragma once

#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Inbox/InboxItemViewModel.h"
#include "Models/Item.h"
#include "Platform/SummaryAudioPlaying.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace vell {

class APIClient;
class EmptyStateView;
class InboxPresenter;
class InlineMessageRow;
class ItemDetailView;

// The panel of one inbox item (its model, InboxItemViewModel, asks the
// service): fetches it when shown, refetches every 2 s while the service
// reads or summarises it, deletes it after the user confirms, and creates,
// follows and plays its spoken summary. A failure while the item shows
// appears in a message row above it. Leaving the screen stops the status poll
// and the summary audio.
class InboxItemDetail final : public QWidget {
    Q_OBJECT

public:
    struct Services {
        APIClient* client = nullptr;
        InboxPresenter* presenter = nullptr;
        Clock* clock = nullptr; // default: the system clock
        SummaryAudioPlayerFactory makePlayer; // default: makeDefaultSummaryAudioPlayer()
    };

    static constexpr auto kPollInterval = InboxItemViewModel::kPollInterval;
    static constexpr int kSummaryAudioPasses = InboxItemViewModel::kSummaryAudioPasses;

    InboxItemDetail(QString itemId, Services services, QWidget* parent = nullptr);
    ~InboxItemDetail() override;

    // The item and the requests are the model's.
    InboxItemViewModel& model() const { return *m_model; }
    const QString& itemId() const { return m_model->itemId(); }
    const std::optional<Item>& item() const { return m_model->item(); }
    const std::optional<QString>& errorMessage() const { return m_model->errorMessage(); }
    void setErrorMessage(std::optional<QString> message) { m_model->setErrorMessage(std::move(message)); }
    bool isLoading() const { return m_model->isLoading(); }
    bool isDeleting() const { return m_model->isDeleting(); }
    bool isGeneratingSummaryAudio() const { return m_model->isGeneratingSummaryAudio(); }
    bool isDownloadingSummaryAudio() const { return m_model->isDownloadingSummaryAudio(); }
    bool isPlayingSummaryAudio() const { return m_model->isPlayingSummaryAudio(); }
    bool hasPlayer() const { return m_model->hasPlayer(); }
    // What ItemDetailView receives as its generating flag.
    bool showsGeneratingSummaryAudio() const { return m_model->showsGeneratingSummaryAudio(); }
    ItemDetailView* detailView() const { return m_detail; }

    QCoro::Task<void> loadAndPoll(CancellationToken token) { return m_model->loadAndPoll(std::move(token)); }
    // Asks the user first: an item deletion cannot be undone.
    QCoro::Task<void> deleteCurrentItem();
    QCoro::Task<void> createSummaryAudio() { return m_model->createSummaryAudio(); }
    QCoro::Task<void> playOrStopSummaryAudio() { return m_model->playOrStopSummaryAudio(); }
    void stopSummaryAudio() { m_model->stopSummaryAudio(); }

Q_SIGNALS:
    void stateChanged();
    // The item was deleted on the service.
    void deleted();
    // A fresh copy of the item arrived.
    void updated();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void render();

    InboxPresenter* m_presenter = nullptr;
    InboxItemViewModel* m_model = nullptr;
    std::optional<CancellationSource> m_appearance;
    LifetimeGuard m_lifetime;

    QStackedWidget* m_states = nullptr;
    QWidget* m_loading = nullptr;
    EmptyStateView* m_unavailable = nullptr;
    QWidget* m_shown = nullptr;
    QVBoxLayout* m_shownLayout = nullptr;
    InlineMessageRow* m_message = nullptr;
    ItemDetailView* m_detail = nullptr;
};

} // namespace vell
