#include "Settings/McpClientGuide.h"

namespace vell {

namespace {
const QString kClaudeAITitle = QStringLiteral("Claude.ai");
const QString kClaudeAIConnectors = QStringLiteral("https://claude.ai/settings/connectors");
} // namespace

QString rawValue(McpClient client)
{
    switch (client) {
    case McpClient::claudeAI:
        return kClaudeAITitle;
    case McpClient::cursor:
        return QStringLiteral("Cursor");
    case McpClient::chatGPT:
        return QStringLiteral("ChatGPT");
    case McpClient::claudeCode:
        return QStringLiteral("Claude Code");
    case McpClient::codex:
        return QStringLiteral("Codex CLI");
    }
    return {};
}

QString mcpClientKey(McpClient client)
{
    switch (client) {
    case McpClient::claudeAI:
        return QStringLiteral("claudeAI");
    case McpClient::cursor:
        return QStringLiteral("cursor");
    case McpClient::chatGPT:
        return QStringLiteral("chatGPT");
    case McpClient::claudeCode:
        return QStringLiteral("claudeCode");
    case McpClient::codex:
        return QStringLiteral("codex");
    }
    return {};
}

std::optional<McpClient> mcpClientFromRawValue(const QString& raw)
{
    for (McpClient client : allMcpClients) {
        if (rawValue(client) == raw)
            return client;
    }
    return std::nullopt;
}

QString mcpEndpointAddress(const QUrl& serviceBaseURL)
{
    QUrl origin;
    origin.setScheme(serviceBaseURL.scheme());
    origin.setHost(serviceBaseURL.host());
    origin.setPort(serviceBaseURL.port());
    origin.setPath(QStringLiteral("/mcp"));
    return origin.toString();
}

McpClientGuide mcpClientGuide(McpClient client, const QString& endpoint)
{
    const QString quoted = QLatin1Char('"') + endpoint + QLatin1Char('"');
    McpClientGuide guide;
    switch (client) {
    case McpClient::claudeAI: {
        const QString domain = QUrl(endpoint).host();
        guide.stepsEnglish = QStringLiteral("Open Customize -> Connectors and click the + button, paste the URL, then "
                                            "approve the request on ")
            + domain + QStringLiteral(" when prompted.");
        guide.stepsRussian
            = QStringLiteral("Открой Customize -> Connectors, нажми +, вставь URL и подтверди запрос на ") + domain
            + QLatin1Char('.');
        guide.externalLink = McpClientGuide::Link { QStringLiteral("Open Connectors in ") + kClaudeAITitle,
            QStringLiteral("Открыть Connectors в ") + kClaudeAITitle, QUrl(kClaudeAIConnectors) };
        break;
    }
    case McpClient::cursor:
        guide.stepsEnglish = QStringLiteral("Add this server to .cursor/mcp.json in your project root or to global "
                                            "Cursor MCP settings. Cursor starts the OAuth flow on first use.");
        guide.stepsRussian = QStringLiteral("Добавь этот сервер в .cursor/mcp.json в корне проекта или в глобальные "
                                            "MCP-настройки Cursor. OAuth начнётся при первом использовании.");
        guide.snippet = QStringLiteral("{\n  \"mcpServers\": {\n    \"velldesk\": {\n      \"url\": ") + quoted
            + QStringLiteral("\n    }\n  }\n}");
        break;
    case McpClient::chatGPT:
        guide.stepsEnglish = QStringLiteral(
            "Open ChatGPT -> Settings -> Connectors. Enable Developer Mode, add an MCP server, and paste the URL.");
        guide.stepsRussian = QStringLiteral(
            "Открой ChatGPT -> Settings -> Connectors. Включи Developer Mode, добавь MCP-сервер и вставь URL.");
        break;
    case McpClient::claudeCode:
        guide.stepsEnglish = QStringLiteral(
            "Either run the CLI add command, or drop the snippet into a .mcp.json at your project root.");
        guide.stepsRussian = QStringLiteral("Запусти CLI-команду или положи сниппет в .mcp.json в корне проекта.");
        guide.snippet = QStringLiteral("# CLI\nclaude mcp add --transport http velldesk ") + endpoint
            + QStringLiteral("\n\n# Or .mcp.json:\n{\n  \"mcpServers\": {\n    \"velldesk\": {\n      \"type\": "
                             "\"http\",\n      \"url\": ")
            + quoted + QStringLiteral("\n    }\n  }\n}");
        break;
    case McpClient::codex:
        guide.stepsEnglish
            = QStringLiteral("Add the server, then complete the OAuth login from the browser when prompted.");
        guide.stepsRussian
            = QStringLiteral("Добавь сервер, затем заверши OAuth-вход в браузере, когда Codex попросит.");
        guide.snippet
            = QStringLiteral("codex mcp add velldesk --url ") + endpoint + QStringLiteral("\ncodex mcp login velldesk");
        break;
    }
    return guide;
}

} // namespace vell
