#pragma once

#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Library/SummaryAudioPlaying.h"
#include "Models/Item.h"

#include <QCoroTask>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace vell {

class APIClient;
class ContentUnavailableViewCompat;
class InboxPresenter;
class InlineMessageRow;
class ItemDetailView;

// The panel of one inbox item: fetches it when shown, refetches every 2 s
// while the service reads or summarises it, deletes it after the user
// confirms, and creates, follows and plays its spoken summary. A failure
// while the item shows appears in a message row above it. Leaving the
// screen stops the status poll and the summary audio.
class InboxItemDetail final : public QWidget {
    Q_OBJECT

public:
    struct Services {
        APIClient* client = nullptr;
        InboxPresenter* presenter = nullptr;
        Clock* clock = nullptr; // default: the system clock
        SummaryAudioPlayerFactory makePlayer; // default: makeDefaultSummaryAudioPlayer()
    };

    static constexpr auto kPollInterval = std::chrono::seconds(2);
    static constexpr int kSummaryAudioPasses = 30;

    InboxItemDetail(QString itemId, Services services, QWidget* parent = nullptr);
    ~InboxItemDetail() override;

    const QString& itemId() const { return m_itemId; }
    const std::optional<Item>& item() const { return m_item; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    void setErrorMessage(std::optional<QString> message);
    bool isLoading() const { return m_isLoading; }
    bool isDeleting() const { return m_isDeleting; }
    bool isGeneratingSummaryAudio() const { return m_isGeneratingSummaryAudio; }
    bool isDownloadingSummaryAudio() const { return m_isDownloadingSummaryAudio; }
    bool isPlayingSummaryAudio() const { return m_isPlayingSummaryAudio; }
    bool hasPlayer() const { return m_summaryAudioPlayer != nullptr; }
    // What ItemDetailView receives as its generating flag.
    bool showsGeneratingSummaryAudio() const;
    ItemDetailView* detailView() const { return m_detail; }

    QCoro::Task<void> loadAndPoll(CancellationToken token);
    QCoro::Task<void> deleteCurrentItem();
    QCoro::Task<void> createSummaryAudio();
    QCoro::Task<void> playOrStopSummaryAudio();
    void stopSummaryAudio();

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
    QCoro::Task<void> pollSummaryAudio();
    void watchPlayback(QUuid token, double duration);
    void setFailure(const std::exception_ptr& error);
    void render();

    QString m_itemId;
    Services m_services;

    std::optional<Item> m_item;
    std::optional<QString> m_errorMessage;
    bool m_isLoading = true;
    bool m_isDeleting = false;
    bool m_isGeneratingSummaryAudio = false;
    bool m_isDownloadingSummaryAudio = false;
    bool m_isPlayingSummaryAudio = false;
    std::unique_ptr<SummaryAudioPlaying> m_summaryAudioPlayer;
    QUuid m_summaryAudioPlaybackToken = QUuid::createUuid();
    Clock::TimerId m_playbackTimer = 0;
    std::optional<CancellationSource> m_appearance;
    LifetimeGuard m_lifetime;

    QStackedWidget* m_states = nullptr;
    QWidget* m_loading = nullptr;
    ContentUnavailableViewCompat* m_unavailable = nullptr;
    QWidget* m_shown = nullptr;
    QVBoxLayout* m_shownLayout = nullptr;
    InlineMessageRow* m_message = nullptr;
    ItemDetailView* m_detail = nullptr;
};

} // namespace vell
