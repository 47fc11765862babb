#pragma once

#include "Foundation/Async/LifetimeGuard.h"
#include "Models/DataOwnershipMap.h"
#include "Models/SelfHostProvision.h"
#include "Models/SystemInfo.h"
#include "Settings/ServiceSections.h"

#include <QObject>
#include <QString>
#include <optional>

namespace vell {

// The "Server & Data" section's state for one opening of the settings
// screen: the server and its data, and the form of the move to the user's
// own server with its one check. The SSH password is wiped after each check
// by password and when this goes. Every change emits `changed`.
class ServerDataModel final : public QObject {
    Q_OBJECT
public:
    explicit ServerDataModel(const SettingsContext& context, QObject* parent = nullptr);
    // Wipes the SSH password.
    ~ServerDataModel() override;

    // Visible (busy flag, error line) unless `silent`.
    QCoro::Task<void> loadServerData(bool silent);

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

Q_SIGNALS:
    void changed();

private:
    void finishServerProvisioning();
    void wipeSSHPassword();

    SettingsContext m_context;
    LifetimeGuard m_lifetime;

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
};

} // namespace vell
