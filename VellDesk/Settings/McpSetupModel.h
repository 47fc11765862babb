#pragma once

#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Settings/McpClientGuide.h"
#include "Settings/ServiceSections.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

namespace vell {

// The MCP setup section's state for one opening of the settings screen: the
// assistant chosen, its guide to the service's endpoint, and the copy
// acknowledgement. Every change emits `changed`.
class McpSetupModel final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCopyAcknowledgement { 1500 };

    explicit McpSetupModel(const SettingsContext& context, QObject* parent = nullptr);
    ~McpSetupModel() override;

    const SettingsContext& context() const { return m_context; }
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
    QCoro::Task<void> clearCopiedField(QString field);

    SettingsContext m_context;
    LifetimeGuard m_lifetime;
    McpClient m_mcpClient = McpClient::claudeAI;
    std::optional<QString> m_mcpCopiedField;
    CancellationSource m_copyAcknowledgements;
};

} // namespace vell
