#pragma once

#include <QString>
#include <QUrl>
#include <array>
#include <optional>

namespace vell {

// The outside assistants that can be connected to the service's MCP endpoint.
// The raw value is the title shown for the assistant.
enum class McpClient { claudeAI, cursor, chatGPT, claudeCode, codex };

inline constexpr std::array<McpClient, 5> allMcpClients { McpClient::claudeAI, McpClient::cursor, McpClient::chatGPT,
    McpClient::claudeCode, McpClient::codex };

QString rawValue(McpClient client);
// The case's name ("claudeAI", "cursor", …), which names its picker button.
QString mcpClientKey(McpClient client);
// Exactly one of the five titles (case-sensitive), else none.
std::optional<McpClient> mcpClientFromRawValue(const QString& raw);

// How to connect one assistant: the steps in the interface language, an
// optional configuration snippet and an optional link into the assistant's
// settings.
struct McpClientGuide {
    struct Link {
        QString label;
        QUrl url;
    };
    QString steps;
    std::optional<QString> snippet;
    std::optional<Link> externalLink;
};

// The MCP endpoint of the service at `serviceBaseURL`: its origin with the
// path "/mcp".
QString mcpEndpointAddress(const QUrl& serviceBaseURL);

// The guide of `client` for the endpoint at `endpoint`, its texts in
// `language`. Every guide names the service "velldesk" and embeds the same
// address.
McpClientGuide mcpClientGuide(McpClient client, const QString& endpoint);

} // namespace vell
