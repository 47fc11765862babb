/*
 * Ties three part models, for server data, the Telegram link and the MCP setup, into one object
 * behind the ServiceSections interface. Loads and the stop of the link poll go straight to the
 * part concerned, and a change in a part comes back up as this object's own signal. The widgets
 * made here for those parts refer to them directly, so this object must outlive the widgets.
 */
#include "Settings/ServiceSectionsModel.h"

#include "Settings/IdentityAndVoiceSection.h"
#include "Settings/McpIngestionSection.h"
#include "Settings/ServiceSectionViews.h"

namespace vell {

ServiceSectionsModel::ServiceSectionsModel(const SettingsContext& context, WallClock now, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_serverData(context)
    , m_telegram(context, std::move(now))
    , m_mcpSetup(context)
{
    connect(&m_serverData, &ServerDataModel::changed, this, &ServiceSectionsModel::changed);
    connect(&m_telegram, &TelegramLinkModel::changed, this, &ServiceSectionsModel::changed);
    connect(&m_mcpSetup, &McpSetupModel::changed, this, &ServiceSectionsModel::changed);
}

ServiceSectionsModel::~ServiceSectionsModel() = default;

QCoro::Task<void> ServiceSectionsModel::loadTelegramStatus(bool silent)
{
    return m_telegram.loadTelegramStatus(silent);
}

QCoro::Task<void> ServiceSectionsModel::loadServerData(bool silent)
{
    return m_serverData.loadServerData(silent);
}

void ServiceSectionsModel::stopTelegramLinkPolling()
{
    m_telegram.stopTelegramLinkPolling();
}

// MARK: - Sections

std::vector<QWidget*> ServiceSectionsModel::makeInboxAndSourcesSections(QWidget* parent)
{
    // The order of this list is the order the interface promises. The fourth section has no part
    // model here, so it gets the shared context.
    return { new ServerDataSectionView(m_serverData, parent), new TelegramSectionView(m_telegram, parent),
        new McpSetupSectionView(m_mcpSetup, parent), new McpIngestionSection(m_context, parent) };
}

QWidget* ServiceSectionsModel::makeIdentityAndVoiceSection(QWidget* parent)
{
    return new IdentityAndVoiceSection(m_context, parent);
}

std::unique_ptr<ServiceSections> makeServiceSections(const SettingsContext& context)
{
    return std::make_unique<ServiceSectionsModel>(context);
}

} // namespace vell

#include "moc_ServiceSectionsModel.cpp"
