#pragma once

#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Models/Item.h"
#include "Platform/SummaryAudioPlaying.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>
#include <exception>
#include <memory>
#include <optional>

namespace vell {

class APIClient;

// One inbox item as its panel shows it, and what the panel asks of the
// service: the item fetched, then fetched again every 2 s while the service
// reads or summarises it; its deletion; its spoken summary created and
// followed until the job ends, downloaded and played. A failure is one
// sentence in `errorMessage`. Without a client nothing is asked.
class InboxItemViewModel final : public QObject {
    Q_OBJECT

public:
    struct Services {
        APIClient* client = nullptr;
        Clock* clock = nullptr; // default: the system clock
        SummaryAudioPlayerFactory makePlayer; // default: makeDefaultSummaryAudioPlayer()
    };

    static constexpr auto kPollInterval = std::chrono::seconds(2);
    static constexpr int kSummaryAudioPasses = 30;

    InboxItemViewModel(QString itemId, Services services, QObject* parent = nullptr);
    // Stops the summary audio and its timer (without a signal).
    ~InboxItemViewModel() override;

    const QString& itemId() const { return m_itemId; }
    bool hasClient() const { return m_services.client != nullptr; }
    const std::optional<Item>& item() const { return m_item; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    void setErrorMessage(std::optional<QString> message);
    bool isLoading() const { return m_isLoading; }
    bool isDeleting() const { return m_isDeleting; }
    bool isGeneratingSummaryAudio() const { return m_isGeneratingSummaryAudio; }
    bool isDownloadingSummaryAudio() const { return m_isDownloadingSummaryAudio; }
    bool isPlayingSummaryAudio() const { return m_isPlayingSummaryAudio; }
    bool hasPlayer() const { return m_summaryAudioPlayer != nullptr; }
    // Creating, or a summary audio job the service runs.
    bool showsGeneratingSummaryAudio() const;

    QCoro::Task<void> loadAndPoll(CancellationToken token);
    // A deletion starts (false: one runs already, or there is no client),
    // is called off (the user said no) or is sent; true once the item is gone.
    bool beginDelete();
    void cancelDelete();
    QCoro::Task<bool> deleteItem();
    QCoro::Task<void> createSummaryAudio();
    QCoro::Task<void> playOrStopSummaryAudio();
    void stopSummaryAudio();

Q_SIGNALS:
    // Any of the state changed.
    void changed();
    // A fetch brought the item (before `changed`).
    void itemUpdated();

private:
    QCoro::Task<void> pollSummaryAudio();
    void watchPlayback(QUuid token, double duration);
    void setFailure(const std::exception_ptr& error);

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
    LifetimeGuard m_lifetime;
};

} // namespace vell
