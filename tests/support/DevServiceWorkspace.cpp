// The development service's workspace routes: the Telegram link with its
// pairing, the server information and data map with the self-host check, MCP
// source connections, and the identity and voice sharing, all in memory and
// kept per account.
#include "Client/RequestBodies.h"
#include "Models/DataOwnershipMap.h"
#include "Models/McpIngestionConnection.h"
#include "Models/SelfHostMigrationContract.h"
#include "Models/SelfHostProvision.h"
#include "Models/SystemInfo.h"
#include "Models/TelegramLinkStatus.h"
#include "Models/UserIdentity.h"
#include "support/DevServiceShared.h"

#include <QUrl>
#include <algorithm>
#include <cstdio>

namespace vell::test {

using namespace devservice;

// Holds a workspace record per account and answers the routes that read and change it, along with
// some fixed answers that need only a signed-in account. WorkspaceState::of creates the record on
// first use, and the handlers share it through one reference. The Telegram link moves forward on
// requests, not on a timer: starting stores a Pairing, and either a later status read or a claim
// with its code completes the link and clears the pairing. Voice sharing stores a single flag, and
// sharingOf works out the rest of its answer from the identity. Connections live in the account's
// list, with ids drawn from a counter common to all accounts.
struct DevService::WorkspaceState {
    struct Pairing {
        QString code;
        // What a claim must send; the token in the pairing links is a different value and is not
        // kept.
        QDateTime linksAt;
        // The status route completes the link from linksAt on and stops doing so at expiresAt.
        QDateTime expiresAt;
    };
    struct PerAccount {
        TelegramLinkStatus telegram;
        std::optional<Pairing> pairing;
        UserIdentity identity;
        bool sharing = false;
        std::vector<McpIngestionConnection> connections;
    };
    std::map<QString, PerAccount> accounts;
    // Only ever counted up, so the id of a removed connection is not given out again.
    int nextConnection = 1;

    // try_emplace leaves an existing record alone, so the starting values are set once per
    // account. The returned reference stays valid when other accounts are added, since std::map
    // does not move its elements.
    PerAccount& of(const Account& account)
    {
        auto [entry, added] = accounts.try_emplace(QString::fromStdString(account.user.id));
        if (added) {
            entry->second.telegram.botUsername = "VellDeskBot";
            // A new account counts as having a voiceprint, so only the two names are needed before
            // sharing can be turned on.
            entry->second.identity.hasVoiceprint = true;
        }
        return entry->second;
    }
};

namespace {

// WorkspaceState::of spells out the same name, because it stands above this constant; a change has
// to be made in both places.
constexpr const char* kBot = "VellDeskBot";
// How long after a pairing starts the development bot links it by itself, as
// if the user had pressed Start in Telegram.
constexpr int kPairingLinksAfterSeconds = 6;
// This has to stay above kPairingLinksAfterSeconds, or the status route would have no span of time
// in which to link.
constexpr int kPairingValiditySeconds = 10 * 60;

// Worked out afresh on each call, so the answer follows the identity as it is now. Turning sharing
// on takes a first name, a last name and a voiceprint together.
VoiceSharingState sharingOf(const DevService::WorkspaceState::PerAccount& state)
{
    VoiceSharingState sharing;
    const auto filled = [](const std::optional<std::string>& name) {
        // A name made only of spaces counts as missing.
        return name && !QString::fromStdString(*name).trimmed().isEmpty();
    };
    sharing.hasFirstName = filled(state.identity.firstName);
    sharing.hasLastName = filled(state.identity.lastName);
    sharing.hasVoiceprint = state.identity.hasVoiceprint;
    sharing.canEnable = sharing.hasFirstName && sharing.hasLastName && sharing.hasVoiceprint;
    sharing.enabled = state.sharing;
    if (state.sharing)
        sharing.sharedName = *state.identity.firstName + " " + *state.identity.lastName;
    return sharing;
}

// Both flags follow from the classification: ownedExportable marks user content, reconnectRequired
// asks for a new connection, and hostedControlPlane sets neither.
OwnershipEntry entry(const char* name, OwnershipClassification classification, const char* reason)
{
    OwnershipEntry e;
    e.name = name;
    e.classification = classification;
    e.reason = reason;
    e.containsUserContent = classification == OwnershipClassification::ownedExportable;
    e.requiresReconnect = classification == OwnershipClassification::reconnectRequired;
    return e;
}

// Built anew for each request from fixed entries, so every account gets the same map, whatever it
// has stored.
DataOwnershipMap seededMap()
{
    DataOwnershipMap map;
    map.audioRetentionPolicy = "keep";
    map.tables = { entry("recordings", OwnershipClassification::ownedExportable, "Your recordings"),
        entry("transcripts", OwnershipClassification::ownedExportable, "Your transcripts"),
        entry("memories", OwnershipClassification::ownedExportable, "What Vell remembers"),
        entry("sessions", OwnershipClassification::hostedControlPlane, "Recreated after the move"),
        entry("oauth_connections", OwnershipClassification::reconnectRequired, "Connect again after the move") };
    map.artifacts = { entry("audio", OwnershipClassification::ownedExportable, "Recording audio"),
        entry("uploads", OwnershipClassification::ownedExportable, "Uploaded files") };
    return map;
}

} // namespace

void DevService::installWorkspaceRoutes()
{
    m_workspace = std::make_shared<WorkspaceState>();
    // The handlers keep this reference, so the object in m_workspace has to live as long as the
    // routes.
    WorkspaceState& state = *m_workspace;

    // This GET can change state: the simulated link happens during the first status read that
    // falls within the pairing's time span.
    const auto statusRoute = [this, &state](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        auto& mine = state.of(*account);
        // For a pairing started at 12:00:00, a read at 12:00:05 is still unlinked and one at
        // 12:00:06 links. If the first read comes at 12:10:00 or later, it does not link. An
        // account already linked is left as it is.
        if (mine.pairing && !mine.telegram.linked && QDateTime::currentDateTimeUtc() >= mine.pairing->linksAt
            && QDateTime::currentDateTimeUtc() < mine.pairing->expiresAt) {
            mine.telegram.linked = true;
            mine.telegram.username = "dev_user";
            mine.telegram.telegramUserID = 100200300;
            mine.telegram.linkedAt = timestampOf(QDateTime::currentDateTimeUtc());
            // With the pairing gone, its code can no longer be claimed.
            mine.pairing.reset();
        }
        return reply(200, mine.telegram);
    };
    m_http.on("GET", QStringLiteral("/api/telegram/link")).handle(statusRoute);

    m_http.on("POST", QStringLiteral("/api/telegram/link/start"))
        .handle([this, &state](const RecordedRequest& request) {
            Account* account = bearerAccount(request);
            if (!account)
                return detail(401, "Not authenticated");
            auto& mine = state.of(*account);
            // Read once, so that both times of the pairing count from the same instant.
            const QDateTime now = QDateTime::currentDateTimeUtc();
            // Eight random bytes make 16 hex digits. They go into the two links only; the claim
            // route compares the code instead.
            const QString token = randomHex(8);
            // Replaces a pairing still waiting, whose code stops working. The new code is three
            // random bytes written as six uppercase hex digits.
            mine.pairing = WorkspaceState::Pairing { randomHex(3).toUpper(), now.addSecs(kPairingLinksAfterSeconds),
                now.addSecs(kPairingValiditySeconds) };
            // The reply carries the links and the expiry but not the code, so this line is where a
            // developer can read it.
            std::fprintf(stderr, "velldesk-dev-service: Telegram pairing started; the bot's code is %s\n",
                qPrintable(mine.pairing->code));
            // Holds the code of the latest start by any account, and is not cleared when the code
            // is used.
            m_lastTelegramCode = mine.pairing->code;
            TelegramPairing pairing;
            pairing.botUsername = kBot;
            pairing.deepLink = "tg://resolve?domain=" + std::string(kBot) + "&start=" + token.toStdString();
            pairing.webLink = "https://t.me/" + std::string(kBot) + "?start=" + token.toStdString();
            pairing.expiresAt = timestampOf(mine.pairing->expiresAt);
            return reply(200, pairing);
        });

    m_http.on("POST", QStringLiteral("/api/telegram/link/claim"))
        .handle([this, &state](const RecordedRequest& request) {
            Account* account = bearerAccount(request);
            if (!account)
                return detail(401, "Not authenticated");
            const auto claim = body<TelegramLinkCodeClaimRequest>(request);
            if (!claim)
                return detail(422, "Malformed request");
            auto& mine = state.of(*account);
            // The comparison is exact, including case: for the code "A1B2C3", "a1b2c3" is refused.
            // A refused claim leaves the pairing in place for another try.
            if (!mine.pairing || QString::fromStdString(claim->code) != mine.pairing->code)
                return detail(400, "Unknown or expired code");
            // Clearing the pairing makes the code work only once.
            mine.pairing.reset();
            mine.telegram.linked = true;
            // The two ways of linking fill in different fields: a claim sets first and last name,
            // while the status route sets the username and the Telegram user id.
            mine.telegram.firstName = "Dev";
            mine.telegram.lastName = "User";
            mine.telegram.linkedAt = timestampOf(QDateTime::currentDateTimeUtc());
            return reply(200, mine.telegram);
        });

    m_http.on("DELETE", QStringLiteral("/api/telegram/link")).handle([this, &state](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        auto& mine = state.of(*account);
        // The fresh status also loses the bot's name, which has to be set again here because
        // WorkspaceState::of sets it only for a new account.
        mine.telegram = TelegramLinkStatus {};
        mine.telegram.botUsername = kBot;
        // A pairing left waiting would let a later status read link the account again.
        mine.pairing.reset();
        return message("Telegram disconnected");
    });

    m_http.on("GET", QStringLiteral("/api/system/info")).handle([this](const RecordedRequest& request) {
        if (!bearerAccount(request))
            return detail(401, "Not authenticated");
        SystemInfo info;
        info.appName = "Vell";
        info.deploymentMode = DeploymentMode::vellCloud;
        info.publicBaseURL = baseUrl().toString().toStdString();
        // One service plays both parts here, so the public and the cloud address are the same.
        info.cloudBaseURL = info.publicBaseURL;
        info.mcpURL = info.publicBaseURL + "/mcp";
        info.audioRetentionPolicy = "keep";
        info.selfHostingAvailable = true;
        return reply(200, info);
    });

    m_http.on("GET", QStringLiteral("/api/system/data-map")).handle([this](const RecordedRequest& request) {
        return bearerAccount(request) ? reply(200, seededMap()) : detail(401, "Not authenticated");
    });

    m_http.on("POST", QStringLiteral("/api/self-host/provision")).handle([this](const RecordedRequest& request) {
        if (!bearerAccount(request))
            return detail(401, "Not authenticated");
        const auto form = body<SelfHostProvisionRequest>(request);
        if (!form || form->vpsIP.empty() || form->sshUsername.empty())
            return detail(422, "Malformed request");
        // Any method other than sshKey is treated as a password sign-in below.
        const bool withKey = form->authMethod == SelfHostAuthMethod::sshKey;
        // The chosen method's credential has to be present and the other one absent, so sending
        // both or neither gets a 422.
        if ((withKey && (!form->sshPublicKey || form->sshPassword))
            || (!withKey && (!form->sshPassword || form->sshPublicKey)))
            return detail(422, "Send exactly the credential of the chosen method");
        // The job exists only in this reply: it is not stored, and its steps do not advance.
        SelfHostProvisionResponse job;
        job.jobID = randomHex(6).toStdString();
        job.status = "checking";
        job.hostname = form->hostname;
        job.vpsIP = form->vpsIP;
        job.message = "The development service does not reach servers: the steps below are what a real check runs.";
        // Without a hostname there is nothing to point at the server, so the DNS step starts as
        // "blocked" instead of "pending".
        job.steps = { { "ssh", "Sign in over SSH", "pending" }, { "docker", "Install the runtime", "pending" },
            { "dns", "Point the domain at the server", form->hostname ? "pending" : "blocked" },
            { "review", "Review before the move", "manual_review_required" } };
        return reply(200, job);
    });

    m_http.on("GET", QStringLiteral("/api/mcp-connections")).handle([this, &state](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        return account ? reply(200, state.of(*account).connections) : detail(401, "Not authenticated");
    });

    m_http.on("POST", QStringLiteral("/api/mcp-connections")).handle([this, &state](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const auto form = body<CreateMcpConnectionRequest>(request);
        // Without a decoded form the address is built from an empty string, and the check below
        // turns the request away on !form before it reads any field.
        const QUrl url(form ? QString::fromStdString(form->serverUrl) : QString(), QUrl::StrictMode);
        if (!form || form->serverLabel.empty() || !url.isValid() || url.host().isEmpty()
            || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
            return detail(422, "Enter the server's http or https address");
        McpIngestionConnection connection;
        // The number is taken only after the form has passed its checks, so refused requests use
        // none up. The first connection gets "mcp-1".
        connection.id = "mcp-" + std::to_string(state.nextConnection++);
        connection.serverLabel = form->serverLabel;
        connection.serverUrl = form->serverUrl;
        connection.transport = "streamable_http";
        connection.authType = form->authType;
        // Only the presence of a token is recorded; the token itself is not put into the
        // connection.
        connection.hasToken = form->authToken.has_value();
        connection.privacyLevel = "private";
        connection.syncIntervalMinutes = form->syncIntervalMinutes;
        // Stays "pending" until a sync or a change of enabled sets another status.
        connection.status = "pending";
        connection.enabled = true;
        connection.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
        state.of(*account).connections.push_back(connection);
        return reply(200, connection);
    });

    // Shared by three methods. It returns nothing for a path or method it does not serve, and the
    // wrappers below turn that into the 404 "Not Found".
    const auto connectionRoute = [this, &state](const RecordedRequest& request) -> std::optional<FakeResponse> {
        const QStringList parts = segmentsAfter(request, QStringLiteral("/api/mcp-connections/"));
        if (parts.isEmpty())
            return std::nullopt;
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        auto& connections = state.of(*account).connections;
        // Only the caller's own list is searched, so the id of another account's connection is
        // answered like an unknown one.
        const auto found = std::find_if(connections.begin(), connections.end(),
            [&](const McpIngestionConnection& c) { return QString::fromStdString(c.id) == parts[0]; });
        if (found == connections.end())
            return detail(404, "Connection not found");
        if (request.method == "DELETE" && parts.size() == 1) {
            connections.erase(found);
            return message("Connection removed");
        }
        if (request.method == "PATCH" && parts.size() == 1) {
            const auto change = body<UpdateMcpConnectionRequest>(request);
            // An interval of 4 is refused and 5 is accepted; a missing one passes. The check comes
            // before any change, so a refused request leaves the connection as it was.
            if (!change || (change->syncIntervalMinutes && *change->syncIntervalMinutes < 5))
                return detail(422, "Sync at most every 5 minutes");
            if (change->enabled) {
                found->enabled = *change->enabled;
                // The status is set together with the flag, so switching on gives "active" and
                // switching off gives "paused".
                found->status = *change->enabled ? "active" : "paused";
            }
            if (change->syncIntervalMinutes)
                found->syncIntervalMinutes = *change->syncIntervalMinutes;
            return reply(200, *found);
        }
        // No server is contacted: a sync only sets the status and the time of the last sync.
        if (request.method == "POST" && parts.size() == 2 && parts[1] == QLatin1String("sync")) {
            found->status = "active";
            found->lastSyncAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
            return message("Sync started");
        }
        return std::nullopt;
    };
    m_http.on("DELETE", QStringLiteral("/api/mcp-connections/*")).handle([connectionRoute](const RecordedRequest& r) {
        return connectionRoute(r).value_or(detail(404, "Not Found"));
    });
    m_http.on("PATCH", QStringLiteral("/api/mcp-connections/*")).handle([connectionRoute](const RecordedRequest& r) {
        return connectionRoute(r).value_or(detail(404, "Not Found"));
    });
    // Only the id followed by "sync" is served for POST; a POST to the bare id falls through to
    // the 404.
    m_http.on("POST", QStringLiteral("/api/mcp-connections/*")).handle([connectionRoute](const RecordedRequest& r) {
        return connectionRoute(r).value_or(detail(404, "Not Found"));
    });

    // What a move to a server of one's own carries, what must be connected
    // again, what stays with the server and what is left out.
    m_http.on("GET", QStringLiteral("/api/self-host/migration/contract"))
        .handle([this](const RecordedRequest& request) {
            if (!bearerAccount(request))
                return detail(401, "Not authenticated");
            const auto table = [](const char* name, const char* reason) {
                return std::map<std::string, JSONValue> { { "name", JSONValue::string(name) },
                    { "reason", JSONValue::string(reason) } };
            };
            // These entries are written out separately from seededMap, so a table added or renamed
            // in one has to be changed in the other too.
            SelfHostMigrationContract contract;
            contract.schemaVersion = "1";
            contract.archiveFormat = "tar.zst";
            contract.requiresSameAlembicHead = true;
            contract.preserveUserIDs = true;
            contract.collisionPolicy = "refuse";
            contract.secretPolicy = "reconnect";
            contract.ownedExportable.tables = { table("recordings", "Your recordings"),
                table("transcripts", "Your transcripts"), table("memories", "What Vell remembers") };
            contract.ownedExportable.artifacts = { table("audio", "Recording audio") };
            contract.reconnectRequired.tables = { table("oauth_connections", "Connect again after the move") };
            contract.serverLocal.tables = { table("sessions", "Recreated after the move") };
            contract.excluded.tables = { table("billing", "Stays with the hosted service") };
            return reply(200, contract);
        });

    m_http.on("GET", QStringLiteral("/api/settings/identity")).handle([this, &state](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        return account ? reply(200, state.of(*account).identity) : detail(401, "Not authenticated");
    });
    m_http.on("PATCH", QStringLiteral("/api/settings/identity")).handle([this, &state](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const auto update = body<UpdateIdentityRequest>(request);
        if (!update)
            return detail(422, "Malformed request");
        auto& mine = state.of(*account);
        // Trims a name and turns a blank one into no name: "  Ann " is stored as "Ann", and ""
        // removes the stored name.
        const auto cleaned = [](const std::string& name) -> std::optional<std::string> {
            const QString trimmed = QString::fromStdString(name).trimmed();
            return trimmed.isEmpty() ? std::nullopt : std::optional<std::string>(trimmed.toStdString());
        };
        // A field missing from the request leaves its name alone, unlike a blank one.
        if (update->firstName)
            mine.identity.firstName = cleaned(*update->firstName);
        if (update->lastName)
            mine.identity.lastName = cleaned(*update->lastName);
        if (!sharingOf(mine).canEnable)
            mine.sharing = false;
        return reply(200, mine.identity);
    });
    m_http.on("GET", QStringLiteral("/api/settings/voice-sharing"))
        .handle([this, &state](const RecordedRequest& request) {
            Account* account = bearerAccount(request);
            return account ? reply(200, sharingOf(state.of(*account))) : detail(401, "Not authenticated");
        });
    m_http.on("POST", QStringLiteral("/api/settings/voice-sharing"))
        .handle([this, &state](const RecordedRequest& request) {
            Account* account = bearerAccount(request);
            if (!account)
                return detail(401, "Not authenticated");
            auto& mine = state.of(*account);
            // A new account is refused here until both names have been set through the identity
            // route.
            if (!sharingOf(mine).canEnable)
                return detail(400, "Add your name and a voice sample first");
            mine.sharing = true;
            // Called after the flag is set, so the reply already carries the shared name, "Ann
            // Lee" for Ann and Lee.
            return reply(200, sharingOf(mine));
        });
    m_http.on("DELETE", QStringLiteral("/api/settings/voice-sharing"))
        .handle([this, &state](const RecordedRequest& request) {
            Account* account = bearerAccount(request);
            if (!account)
                return detail(401, "Not authenticated");
            auto& mine = state.of(*account);
            // The names and the voiceprint stay, so sharing can be turned on again without
            // entering them anew.
            mine.sharing = false;
            return reply(200, sharingOf(mine));
        });
}

} // namespace vell::test
