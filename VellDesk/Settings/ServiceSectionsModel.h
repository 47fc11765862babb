#pragma once

#include "Settings/McpSetupModel.h"
#include "Settings/ServerDataModel.h"
#include "Settings/ServiceSections.h"
#include "Settings/TelegramLinkModel.h"

#include <QObject>
#include <memory>
#include <vector>

namespace vell {

// The state of the "Inbox & Sources" sections for one opening of the settings
// screen, in a part for each: the server and its data with the move to the
// user's own server, the Telegram link with its pairing poll, and the MCP
// setup guide with its copy acknowledgement. The section widgets read their
// part and call its operations; every change of a part emits its `changed`,
// and this object's `changed` after it.
class ServiceSectionsModel final : public QObject, public ServiceSections {
    Q_OBJECT
public:
    using WallClock = TelegramLinkModel::WallClock;

    explicit ServiceSectionsModel(const SettingsContext& context, WallClock now = {}, QObject* parent = nullptr);
    ~ServiceSectionsModel() override;

    // The window's loads.
    QCoro::Task<void> loadTelegramStatus(bool silent) override;
    QCoro::Task<void> loadServerData(bool silent) override;
    void stopTelegramLinkPolling() override;
    std::vector<QWidget*> makeInboxAndSourcesSections(QWidget* parent) override;
    QWidget* makeIdentityAndVoiceSection(QWidget* parent) override;

    const SettingsContext& context() const { return m_context; }
    TelegramLinkModel& telegram() { return m_telegram; }
    const TelegramLinkModel& telegram() const { return m_telegram; }
    ServerDataModel& serverData() { return m_serverData; }
    const ServerDataModel& serverData() const { return m_serverData; }
    McpSetupModel& mcpSetup() { return m_mcpSetup; }
    const McpSetupModel& mcpSetup() const { return m_mcpSetup; }

Q_SIGNALS:
    void changed();

private:
    SettingsContext m_context;
    ServerDataModel m_serverData;
    TelegramLinkModel m_telegram;
    McpSetupModel m_mcpSetup;
};

// Makes the service sections of one opening of the settings screen.
std::unique_ptr<ServiceSections> makeServiceSections(const SettingsContext& context);

} // namespace vell
