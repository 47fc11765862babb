/*
 * Holds the assistant chosen for the MCP setup guide and a short-lived note of which text was just
 * copied. The endpoint and the guide are worked out on each call, so they follow the current
 * client and choice. copyToPasteboard() sets the note, and a detached coroutine takes it away
 * after a wait.
 */
#include "Settings/McpSetupModel.h"

#include "Client/APIClient.h"
#include "Core/Detached.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Async/Sleep.h"

namespace vell {

McpSetupModel::McpSetupModel(const SettingsContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
{
}

McpSetupModel::~McpSetupModel()
{
    // A "Copied" acknowledgement still showing ends with the section's state.
    m_copyAcknowledgements.cancel();
}

void McpSetupModel::setMcpClient(McpClient client)
{
    if (m_mcpClient == client)
        return;
    m_mcpClient = client;
    Q_EMIT changed();
}

QString McpSetupModel::mcpEndpoint() const
{
    return mcpEndpointAddress(m_context.client->baseURL());
}

McpClientGuide McpSetupModel::mcpGuide() const
{
    return mcpClientGuide(m_mcpClient, mcpEndpoint());
}

void McpSetupModel::copyToPasteboard(const QString& text, const QString& field)
{
    if (m_context.presenter)
        m_context.presenter->copyText(text);
    m_mcpCopiedField = field;
    Q_EMIT changed();
    startDetached(clearCopiedField(field));
}

QCoro::Task<void> McpSetupModel::clearCopiedField(QString field)
{
    auto alive = m_lifetime.alive();
    const Clock::Duration wait = kCopyAcknowledgement;
    const CancellationToken token = m_copyAcknowledgements.token();
    auto slept = co_await captured(sleepFor(wait, token, *m_context.clock));
    // The lifetime is checked first, before any member is read. If "snippet" was copied while
    // "endpoint" was waiting, the field no longer matches and the newer note stays.
    if (!alive || slept.failed() || m_mcpCopiedField != field)
        co_return;
    m_mcpCopiedField.reset();
    Q_EMIT changed();
}

} // namespace vell
