#pragma once

#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Foundation/Json/WireTypes.h"
#include "Models/DataOwnershipMap.h"
#include "Models/SelfHostProvision.h"
#include "Models/SystemInfo.h"
#include "Models/TelegramLinkStatus.h"
#include "Settings/McpClientGuide.h"
#include "Settings/ServiceSections.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vell {

// The state of the "Inbox & Sources" sections for one opening of the settings
// screen: the server and its data with the move to the user's own server,
// the Telegram link with its pairing poll, and the MCP setup guide with its
// copy acknowledgement. The section widgets read it and call its operations;
// every change emits `changed`.
class ServiceSectionsModel final : public QObject, public ServiceSections {
    Q_OBJECT
public:
    // The wall clock a pairing's expiry is compared with once, when its poll
    // starts; the poll itself counts on the context's clock.
    using WallClock = std::function<Timestamp()>;

    static constexpr std::chrono::seconds kTelegramPollInterval { 2 };
    static constexpr std::chrono::milliseconds kCopyAcknowledgement { 1500 };

    explicit ServiceSectionsModel(const SettingsContext& context, WallClock now = {}, QObject* parent = nullptr);
    // Wipes the SSH password.
    ~ServiceSectionsModel() override;

    // The window's loads.
    QCoro::Task<void> loadTelegramStatus(bool silent) override;
    QCoro::Task<void> loadServerData(bool silent) override;
    void stopTelegramLinkPolling() override;
    std::vector<QWidget*> makeInboxAndSourcesSections(QWidget* parent) override;
    QWidget* makeIdentityAndVoiceSection(QWidget* parent) override;

    const SettingsContext& context() const { return m_context; }

    // Telegram.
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

    // Stops a running poll, then asks for the link status every 2 s until
    // `until`, until the account is linked or until the poll is stopped.
    void startTelegramLinkPolling(Timestamp until);
    QCoro::Task<void> connectTelegram();
    QCoro::Task<void> claimTelegramCode();
    QCoro::Task<void> disconnectTelegram();
    // Opens the pairing's deep link, only with the "tg" scheme.
    bool openTelegram(const TelegramPairing& pairing);
    QString telegramAccountLabel() const;
    QString telegramIntroduction() const;
    QString telegramFooter() const;
    static constexpr const char* kTelegramBotHandle = "VellDeskBot";

    // Server and data.
    const std::optional<SystemInfo>& serverDataInfo() const { return m_serverDataInfo; }
    const std::optional<DataOwnershipMap>& serverDataMap() const { return m_serverDataMap; }
    bool serverDataLoading() const { return m_serverDataLoading; }
    bool serverDataSubmitting() const { return m_serverDataSubmitting; }
    const std::optional<QString>& serverDataError() const { return m_serverDataError; }
    const std::optional<SelfHostProvisionResponse>& serverDataResult() const { return m_serverDataResult; }
    const QString& serverDataVPSAddress() const { return m_serverDataVPSAddress; }
    const QString& serverDataSSHUser() const { return m_serverDataSSHUser; }
    const QString& serverDataPublicDomain() const { return m_serverDataPublicDomain; }
    SelfHostAuthMethod serverDataAuthMethod() const { return m_serverDataAuthMethod; }
    const QString& serverDataSSHPassword() const { return m_serverDataSSHPassword; }
    const QString& serverDataSSHPublicKey() const { return m_serverDataSSHPublicKey; }
    bool serverDataShowAdvancedDomain() const { return m_serverDataShowAdvancedDomain; }
    void setServerDataVPSAddress(const QString& text);
    void setServerDataSSHUser(const QString& text);
    void setServerDataPublicDomain(const QString& text);
    void setServerDataAuthMethod(SelfHostAuthMethod method);
    void setServerDataSSHPassword(const QString& text);
    void setServerDataSSHPublicKey(const QString& text);
    void setServerDataShowAdvancedDomain(bool open);

    QString serverHostingLabel() const;
    int ownershipEntryCount(OwnershipClassification classification) const;
    bool canCheckServerSetup() const;
    // The request the form stands for now.
    SelfHostProvisionRequest serverProvisionRequest() const;
    // Runs one check of the form against the service, then wipes a password.
    QCoro::Task<void> checkServerSetup();
    QString provisionStepStatusLabel(const QString& status) const;

    // MCP setup.
    McpClient mcpClient() const { return m_mcpClient; }
    void setMcpClient(McpClient client);
    const std::optional<QString>& mcpCopiedField() const { return m_mcpCopiedField; }
    QString mcpEndpoint() const;
    // The chosen assistant's guide in the settings' interface language.
    McpClientGuide mcpGuide() const;
    // Copies `text` and acknowledges `field` ("endpoint" or "snippet") for 1.5 s.
    void copyToPasteboard(const QString& text, const QString& field);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> pollTelegramLink(Clock::Duration deadline, CancellationToken token);
    void storeTelegramStatus(TelegramLinkStatus status);
    QCoro::Task<void> clearCopiedField(QString field);
    void finishServerProvisioning();
    void wipeSSHPassword();
    QString failure(const char* source, const std::exception_ptr& error) const;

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

    std::optional<SystemInfo> m_serverDataInfo;
    std::optional<DataOwnershipMap> m_serverDataMap;
    bool m_serverDataLoading = false;
    bool m_serverDataSubmitting = false;
    std::optional<QString> m_serverDataError;
    std::optional<SelfHostProvisionResponse> m_serverDataResult;
    QString m_serverDataVPSAddress;
    QString m_serverDataSSHUser = QStringLiteral("root");
    QString m_serverDataPublicDomain;
    SelfHostAuthMethod m_serverDataAuthMethod = SelfHostAuthMethod::password;
    QString m_serverDataSSHPassword;
    QString m_serverDataSSHPublicKey;
    bool m_serverDataShowAdvancedDomain = false;

    McpClient m_mcpClient = McpClient::claudeAI;
    std::optional<QString> m_mcpCopiedField;
    CancellationSource m_copyAcknowledgements;
};

// Makes the service sections of one opening of the settings screen.
std::unique_ptr<ServiceSections> makeServiceSections(const SettingsContext& context);

} // namespace vell
