/*
 * Produces the fixed texts for connecting an outside assistant to the service: its title, its key,
 * the endpoint address and the guide with steps, snippet and link. mcpEndpointAddress derives the
 * address from the service's base URL, and mcpClientGuide takes such an address and places it in
 * the texts that need it. Nothing is stored between calls. A new enumerator needs a case in each
 * of the three switches and an entry in allMcpClients, or lookups by title will not find it.
 */
#include "Settings/McpClientGuide.h"

#include <QCoreApplication>

namespace vell {

namespace {

struct McpClientGuideTr {
    Q_DECLARE_TR_FUNCTIONS(McpClientGuide)
};
// Shared by the title and the link label so that both show the same name. It is not translated,
// because mcpClientFromRawValue compares against it.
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
    // Reached only for a value outside the enumerators; the switch has no default, which lets a
    // compiler warn about a case left out.
    return {};
}

// Unlike the title, the key has no spaces or punctuation: codex gives "codex" here but "Codex CLI"
// from rawValue. The two are not interchangeable for lookups.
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
    // Searching through rawValue keeps the two directions in agreement without a second table.
    // "Cursor" finds its client; "cursor", which is the key, finds none.
    for (McpClient client : allMcpClients) {
        if (rawValue(client) == raw)
            return client;
    }
    return std::nullopt;
}

// Only scheme, host and port are carried over; a path, query or user name in the base URL is left
// behind. A base on https, port 8443 and path "/api" gives the same scheme, host and port with
// "/mcp". Without an explicit port, port() returns -1, and setPort(-1) leaves it unset.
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
    // The JSON snippets need the address in quotes, while the command lines take it bare. It is
    // inserted as it stands, so it must be a plain URL text without quotes or backslashes.
    const QString quoted = QLatin1Char('"') + endpoint + QLatin1Char('"');
    McpClientGuide guide;
    switch (client) {
    case McpClient::claudeAI:
        // The step names only the host, because the endpoint's scheme, port and path would not
        // help the user recognise the approval page.
        guide.steps = McpClientGuideTr::tr(
            "Open Customize -> Connectors and click the + button, paste the URL, then approve the request on %1 "
            "when prompted.")
                          .arg(QUrl(endpoint).host());
        guide.externalLink = McpClientGuide::Link { McpClientGuideTr::tr("Open Connectors in %1").arg(kClaudeAITitle),
            QUrl(kClaudeAIConnectors) };
        break;
    case McpClient::cursor:
        guide.steps = McpClientGuideTr::tr(
            "Add this server to .cursor/mcp.json in your project root or to global Cursor MCP settings. Cursor "
            "starts the OAuth flow on first use.");
        guide.snippet = QStringLiteral("{\n  \"mcpServers\": {\n    \"velldesk\": {\n      \"url\": ") + quoted
            + QStringLiteral("\n    }\n  }\n}");
        break;
    case McpClient::chatGPT:
        // Everything happens in the assistant's own settings, so snippet and link stay empty and a
        // caller must check both optionals before use.
        guide.steps = McpClientGuideTr::tr(
            "Open ChatGPT -> Settings -> Connectors. Enable Developer Mode, add an MCP server, and paste the URL.");
        break;
    case McpClient::claudeCode:
        guide.steps = McpClientGuideTr::tr(
            "Either run the CLI add command, or drop the snippet into a .mcp.json at your project root.");
        // One snippet holds two alternatives, the command and the file content, each under its own
        // # line; the user takes one of them, not the whole text.
        guide.snippet = QStringLiteral("# CLI\nclaude mcp add --transport http velldesk ") + endpoint
            + QStringLiteral("\n\n# Or .mcp.json:\n{\n  \"mcpServers\": {\n    \"velldesk\": {\n      \"type\": "
                             "\"http\",\n      \"url\": ")
            + quoted + QStringLiteral("\n    }\n  }\n}");
        break;
    case McpClient::codex:
        guide.steps
            = McpClientGuideTr::tr("Add the server, then complete the OAuth login from the browser when prompted.");
        // The order of the commands matters: the login refers to the server by the name that the
        // add command registers.
        guide.snippet
            = QStringLiteral("codex mcp add velldesk --url ") + endpoint + QStringLiteral("\ncodex mcp login velldesk");
        break;
    }
    return guide;
}

} // namespace vell
