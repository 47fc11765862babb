#pragma once

#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Foundation/Json/WireTypes.h"
#include "Models/TelegramLinkStatus.h"
#include "Settings/ServiceSections.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vell {

// The Telegram section's state for one opening of the settings screen: the
// link's status, a pairing started here with its poll, and the code typed
// in from the bot. Every change emits `changed`.
class TelegramLinkModel final : public QObject {
    Q_OBJECT
public:
    // The wall clock a pairing's expiry is compared with once, when its poll
    // starts; the poll itself counts on the context's clock.
    using WallClock = std::function<Timestamp()>;

    static constexpr std::chrono::seconds kTelegramPollInterval { 2 };
    static constexpr const char* kTelegramBotHandle = "VellDeskBot";

    explicit TelegramLinkModel(const SettingsContext& context, WallClock now = {}, QObject* parent = nullptr);
    ~TelegramLinkModel() override;

    const std::optional<TelegramLinkStatus>& telegramStatus() const { return m_telegramStatus; }
    const std::optional<TelegramPairing>& telegramPairing() const { return m_telegramPairing; }
    const QString& telegramLinkCode() const { return m_telegramLinkCode; }
    void setTelegramLinkCode(const QString& code);
    bool telegramLoading() const { return m_telegramLoading; }
    const std::optional<QString>& telegramError() const { return m_telegramError; }
    bool telegramShowCodeEntry() const { return m_telegramShowCodeEntry; }
    void setTelegramShowCodeEntry(bool open);
    bool isTelegramLinkPolling() const { return m_telegramPoll != nullptr; }
    bool canClaimTelegramCode() const;

    // Visible (busy flag, error line) unless `silent`.
    QCoro::Task<void> loadTelegramStatus(bool silent);
    // Stops a running poll, then asks for the link status every 2 s until
    // `until`, until the account is linked or until the poll is stopped.
    void startTelegramLinkPolling(Timestamp until);
    void stopTelegramLinkPolling();
    QCoro::Task<void> connectTelegram();
    QCoro::Task<void> claimTelegramCode();
    QCoro::Task<void> disconnectTelegram();
    // Opens the pairing's deep link, only with the "tg" scheme.
    bool openTelegram(const TelegramPairing& pairing);
    QString telegramAccountLabel() const;
    QString telegramIntroduction() const;
    QString telegramFooter() const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> pollTelegramLink(Clock::Duration deadline, CancellationToken token);
    void storeTelegramStatus(TelegramLinkStatus status);

    SettingsContext m_context;
    WallClock m_now;
    LifetimeGuard m_lifetime;

    std::optional<TelegramLinkStatus> m_telegramStatus;
    // Counts the statuses stored; a status reply to a request sent before
    // the latest one was stored is stale and dropped.
    quint64 m_telegramStatusGeneration = 0;
    std::optional<TelegramPairing> m_telegramPairing;
    QString m_telegramLinkCode;
    bool m_telegramLoading = false;
    std::optional<QString> m_telegramError;
    std::unique_ptr<CancellationSource> m_telegramPoll;
    bool m_telegramShowCodeEntry = false;
};

} // namespace vell
