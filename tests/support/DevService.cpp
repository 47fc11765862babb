/*
 * Answers the application's HTTP API from memory. The constructor seeds one account and registers
 * the route handlers, which mostly work on the account found through the request's bearer token.
 * Password login, registration, a sign-in link and a refresh all end in issueTokens(), and
 * bearerAccount() later maps such a token to an account id and then to the account. The
 * transcription session route hands out the address and token of the realtime provider, whose
 * audio arrives in onAudio() and is answered with transcript lines. Requests that no route takes
 * end in one last handler, which also deletes recordings.
 */
#include "Foundation/Json/JsonCodec.h"
#include "Models/AuthRequests.h"
#include "Models/AuthResponse.h"
#include "Models/CreateRecordingRequest.h"
#include "Models/RealtimeTranscriptionSessionConfig.h"
#include "Models/Recording.h"
#include "Models/RefreshTokenRequest.h"
#include "Models/TranscriptionOptions.h"
#include "Models/UpdateSettingsRequest.h"
#include "Models/User.h"
#include "Models/UserSettings.h"
#include "support/DevServiceShared.h"

#include <QRandomGenerator>
#include <QUrlQuery>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace vell::test {

namespace {

using namespace devservice;

// Live transcription: one line of text for every this many seconds of audio.
constexpr qint64 kSecondsPerLine = 3;
// 16,000 samples a second of two bytes each, for one channel. This has to agree with the
// sampleRate and the linear16 format that the transcription session route announces, or the line
// times drift from the audio.
constexpr qint64 kBytesPerSecond = 16000 * 2;

// The starting point for each new account. The region is not set here because createAccount()
// copies it from the user right afterwards.
UserSettings defaultSettings()
{
    UserSettings s;
    s.defaultLanguage = "en";
    s.summaryLanguage = "en";
    s.summaryStyle = "medium";
    s.dictationLiveSTTProvider = "deepgram";
    s.dictationLiveSTTModel = "nova-3";
    s.recordingLiveSTTProvider = "deepgram";
    s.recordingLiveSTTModel = "nova-3";
    s.fileSTTProvider = "deepgram";
    s.fileSTTModel = "nova-3";
    s.dictationPostFilterEnabled = false;
    s.dictationCleanupLevel = "light";
    s.dictationPostFilterProvider = "none";
    s.dictationPostFilterModel = "none";
    return s;
}

// An empty optional means that the request did not mention the field, so the current value stays.
// A value that is present overwrites it, even when it is an empty string or false.
template <class T> void take(T& field, const std::optional<T>& change)
{
    if (change)
        field = *change;
}

void apply(UserSettings& s, const UpdateSettingsRequest& u)
{
    take(s.defaultLanguage, u.defaultLanguage);
    take(s.summaryLanguage, u.summaryLanguage);
    take(s.summaryStyle, u.summaryStyle);
    // The setting is itself optional, so take() does not fit: T would be deduced as the optional
    // from one argument and as its content from the other.
    if (u.summaryInstructions)
        s.summaryInstructions = u.summaryInstructions;
    take(s.dictationLiveSTTProvider, u.dictationLiveSTTProvider);
    take(s.dictationLiveSTTModel, u.dictationLiveSTTModel);
    take(s.recordingLiveSTTProvider, u.recordingLiveSTTProvider);
    take(s.recordingLiveSTTModel, u.recordingLiveSTTModel);
    take(s.fileSTTProvider, u.fileSTTProvider);
    take(s.fileSTTModel, u.fileSTTModel);
    take(s.dictationPostFilterEnabled, u.dictationPostFilterEnabled);
    take(s.dictationCleanupLevel, u.dictationCleanupLevel);
    take(s.dictationPostFilterProvider, u.dictationPostFilterProvider);
    take(s.dictationPostFilterModel, u.dictationPostFilterModel);
    take(s.region, u.region);
}

// Builds a recording with a fresh UUID, written without braces so that it can stand as one segment
// of a path. Only a ready recording gets an uploadedAt, equal to its creation time; in the other
// states the field stays empty.
Recording recording(QString title, RecordingType type, RecordingStatus status, qint64 seconds, QDateTime created)
{
    Recording r;
    r.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    r.title = title.toStdString();
    r.type = type;
    r.status = status;
    r.durationSeconds = seconds;
    r.language = "en";
    r.createdAt = timestampOf(created);
    if (status == RecordingStatus::ready)
        r.uploadedAt = r.createdAt;
    return r;
}

} // namespace

DevService::DevService(QObject* parent)
    : QObject(parent)
{
    m_http.setKeepsRequests(false);
    m_realtime.setKeepsAudio(false);
    // One provider token is made for the whole run. The transcription session route reads it back
    // with expectedToken() and gives it to clients, so the two sides agree without any further
    // bookkeeping.
    m_realtime.setExpectedToken(randomHex(16).toLatin1());
    m_realtime.onAudio = [this](int connection, const QByteArray& frame) { onAudio(connection, frame); };

    // The password differs from run to run, so a test has to take it from seededAccount() and
    // cannot write it down.
    m_seeded = { QStringLiteral("dev@velldesk.test"), randomHex(6) };
    Account& account = createAccount(m_seeded.email, m_seeded.password, QStringLiteral("global"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // One entry is left in processing, so the list also holds a recording that is not ready and
    // has no uploadedAt. The creation times lie an hour, a day and two days back, which keeps
    // their order in the list fixed.
    account.recordings = {
        recording(QStringLiteral("Weekly planning"), RecordingType::meeting, RecordingStatus::ready, 1820,
            now.addSecs(-3600)),
        recording(QStringLiteral("Idea for the onboarding"), RecordingType::note, RecordingStatus::ready, 95,
            now.addDays(-1)),
        recording(QStringLiteral("Customer call"), RecordingType::meeting, RecordingStatus::processing, 2410,
            now.addDays(-2)),
    };
    installRoutes();
}

// Defined here because the header only declares Account, and destroying the map's unique_ptr
// values needs the complete type.
DevService::~DevService() = default;

// Finds the seeded account by its e-mail and replaces its whole list, so recordings that a client
// has added to it are dropped as well. A count of zero or less leaves the list empty.
void DevService::seedLibrary(int count)
{
    for (auto& [id, account] : m_accounts) {
        if (m_seeded.email.compare(QString::fromStdString(account->user.email), Qt::CaseInsensitive) != 0)
            continue;
        static const RecordingType kinds[] = { RecordingType::meeting, RecordingType::note, RecordingType::reflection };
        static const char* const topics[] = { "Weekly planning", "Customer call", "Idea for the onboarding",
            "Design review", "Hiring sync", "Budget check-in", "Release retrospective" };
        const QDateTime now = QDateTime::currentDateTimeUtc();
        account->recordings.clear();
        for (int i = 0; i < count; ++i) {
            const QString title = QStringLiteral("%1 %2").arg(QString::fromLatin1(topics[i % 7])).arg(i + 1);
            // Each value follows from the index, so the same count gives the same titles, kinds
            // and lengths. For i = 8 this is "Customer call 9", a reflection (8 % 3 = 2) of 60 +
            // 296 = 356 seconds, created nine hours ago.
            account->recordings.push_back(recording(
                title, kinds[i % 3], RecordingStatus::ready, 60 + (i * 37) % 3600, now.addSecs(-3600 * (i + 1))));
        }
    }
}

// Callers make sure first that no account has this e-mail. The map owns the account through a
// unique_ptr, so the returned reference stays valid while other accounts are added and ends when
// this one is erased. Without a password the account can be entered only by a sign-in link, until
// change-password sets one.
DevService::Account& DevService::createAccount(
    const QString& email, std::optional<QString> password, const QString& region)
{
    auto account = std::make_unique<Account>();
    account->user.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    account->user.email = email.toStdString();
    account->user.createdAt = timestampOf(QDateTime::currentDateTimeUtc());
    account->user.hasPassword = password.has_value();
    account->user.region = region.toStdString();
    account->password = std::move(password);
    account->settings = defaultSettings();
    account->settings.region = account->user.region;
    // Taken before the move, which leaves the local pointer empty; the key and the return value
    // both go through this reference.
    Account& stored = *account;
    m_accounts.emplace(QString::fromStdString(stored.user.id), std::move(account));
    return stored;
}

// Adds a new pair next to those the account already has, so it can be signed in several times at
// once. The maps hold no expiry time: a token works until a handler erases it or its account is
// gone.
QByteArray DevService::issueTokens(const QString& accountId)
{
    const QString access = randomHex(24);
    const QString refresh = randomHex(24);
    m_accessTokens[access] = accountId;
    m_refreshTokens[refresh] = accountId;
    return json::encodeToBytes(AuthResponse { access.toStdString(), refresh.toStdString(), "bearer" });
}

// Two lookups, from token to account id and from id to account. The result is nullptr when the
// header does not start with exactly "Bearer ", when the token is unknown, or when its account has
// been deleted; handlers turn that into a 401. The pointer is meant for the current request only.
DevService::Account* DevService::bearerAccount(const RecordedRequest& request)
{
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer "))
        return nullptr;
    // "Bearer " is seven characters long, so mid(7) leaves the bare token.
    const auto token = m_accessTokens.find(QString::fromLatin1(authorization.mid(7)));
    if (token == m_accessTokens.end())
        return nullptr;
    const auto account = m_accounts.find(token->second);
    return account == m_accounts.end() ? nullptr : account->second.get();
}

// Handlers that need an account check in a fixed order: the bearer token first (401), then the
// body (422), then the rules for its values. A request with several problems is therefore answered
// with the first of them.
void DevService::installRoutes()
{
    // Accounts are keyed by id, so this walks through all of them. Case is ignored, which makes
    // two spellings of one address the same account at login, at registration and when a sign-in
    // link is used.
    const auto byEmail = [this](const std::string& email) -> Account* {
        for (auto& [id, account] : m_accounts) {
            if (QString::fromStdString(account->user.email).compare(QString::fromStdString(email), Qt::CaseInsensitive)
                == 0)
                return account.get();
        }
        return nullptr;
    };

    m_http.on("POST", QStringLiteral("/api/auth/login")).handle([this, byEmail](const RecordedRequest& request) {
        const auto login = body<LoginRequest>(request);
        if (!login)
            return detail(422, "Malformed request");
        Account* account = byEmail(login->email);
        // An unknown e-mail, an account without a password and a wrong password get the same
        // answer, so a client cannot tell which it was. The order matters: the pointer and the
        // optional are tested before they are dereferenced.
        if (!account || !account->password || *account->password != QString::fromStdString(login->password))
            return detail(401, "Incorrect email or password");
        return FakeResponse::json(200, issueTokens(QString::fromStdString(account->user.id)));
    });

    m_http.on("POST", QStringLiteral("/api/auth/register")).handle([this, byEmail](const RecordedRequest& request) {
        const auto form = body<RegisterRequest>(request);
        if (!form || !QString::fromStdString(form->email).contains(QLatin1Char('@')))
            return detail(422, "Malformed request");
        if (!form->acceptedLegalTerms)
            return detail(400, "The terms must be accepted");
        if (form->password.size() < 8)
            return detail(400, "The password needs at least 8 characters");
        if (byEmail(form->email))
            return detail(400, "Email already registered");
        Account& account = createAccount(QString::fromStdString(form->email), QString::fromStdString(form->password),
            QString::fromStdString(form->region.value_or("global")));
        return FakeResponse::json(200, issueTokens(QString::fromStdString(account.user.id)));
    });

    m_http.on("POST", QStringLiteral("/api/auth/magic-link")).handle([this](const RecordedRequest& request) {
        const auto form = body<MagicLinkRequest>(request);
        if (!form || !QString::fromStdString(form->email).contains(QLatin1Char('@')))
            return detail(422, "Malformed request");
        const QString token = randomHex(24);
        // No account is looked up yet. The grant carries the e-mail and the region, so that
        // verify-magic can create the account later if there still is none.
        m_linkTokens[token]
            = Grant { QString::fromStdString(form->email), QString::fromStdString(form->region.value_or("global")),
                  QDateTime::currentDateTimeUtc().addSecs(kLinkValiditySeconds) };
        QUrl link(QStringLiteral("velldesk://auth/verify"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("token"), token);
        link.setQuery(query);
        // Stored before the signal goes out, so a directly connected slot that calls
        // lastSignInLink() already gets the new link.
        m_lastLink = link;
        Q_EMIT signInLinkIssued(QString::fromStdString(form->email), link);
        return message("Check your e-mail for a sign-in link");
    });

    // No account is looked up and no reset is started; a well-formed request gets the same answer
    // for known and unknown addresses.
    m_http.on("POST", QStringLiteral("/api/auth/forgot-password")).handle([](const RecordedRequest& request) {
        if (!body<PasswordResetRequest>(request))
            return detail(422, "Malformed request");
        return message("If the account exists, a reset e-mail is on its way");
    });

    m_http.on("POST", QStringLiteral("/api/auth/verify-magic")).handle([this, byEmail](const RecordedRequest& request) {
        const auto form = body<VerifyMagicLinkRequest>(request);
        // A malformed body is treated as a token that was not found, so that case, an unknown
        // token and an expired one share a single 400 answer.
        const auto grant = form ? m_linkTokens.find(QString::fromStdString(form->token)) : m_linkTokens.end();
        if (grant == m_linkTokens.end() || grant->second.expires < QDateTime::currentDateTimeUtc())
            return detail(400, "Invalid or expired sign-in link");
        // Copied because the erase below destroys the entry, while its e-mail and region are still
        // needed after it.
        const Grant used = grant->second;
        m_linkTokens.erase(grant); // a link signs in once
        Account* account = byEmail(used.email.toStdString());
        // The first link used for an unknown e-mail also registers it, without a password. If an
        // account has appeared since the link was requested, that one is used and the grant's
        // region is ignored.
        if (!account)
            account = &createAccount(used.email, std::nullopt, used.region);
        return FakeResponse::json(200, issueTokens(QString::fromStdString(account->user.id)));
    });

    m_http.on("POST", QStringLiteral("/api/auth/refresh")).handle([this](const RecordedRequest& request) {
        const auto form = body<RefreshTokenRequest>(request);
        // Refresh tokens are for one use: the presented one is erased and a new pair takes its
        // place, so sending the old one again gives a 401. Access tokens handed out earlier are
        // left alone.
        const auto found
            = form ? m_refreshTokens.find(QString::fromStdString(form->refreshToken)) : m_refreshTokens.end();
        if (found == m_refreshTokens.end() || !m_accounts.count(found->second))
            return detail(401, "Invalid refresh token");
        // The id has to be copied before the erase, since found refers to the entry that goes
        // away.
        const QString accountId = found->second;
        m_refreshTokens.erase(found);
        return FakeResponse::json(200, issueTokens(accountId));
    });

    m_http.on("POST", QStringLiteral("/api/auth/logout")).handle([this](const RecordedRequest& request) {
        // Signing out has no failing case. A body that cannot be read or a token that is not known
        // simply erases nothing, so a repeated sign-out gets the same answer. Only the tokens sent
        // along are dropped; the account's other sessions go on.
        if (const auto form = body<LogoutRequest>(request); form && form->refreshToken)
            m_refreshTokens.erase(QString::fromStdString(*form->refreshToken));
        const QByteArray authorization = request.header("Authorization");
        if (authorization.startsWith("Bearer "))
            m_accessTokens.erase(QString::fromLatin1(authorization.mid(7)));
        return message("Signed out");
    });

    m_http.on("GET", QStringLiteral("/api/auth/me")).handle([this](const RecordedRequest& request) {
        const Account* account = bearerAccount(request);
        return account ? reply(200, account->user) : detail(401, "Not authenticated");
    });

    m_http.on("DELETE", QStringLiteral("/api/auth/me")).handle([this](const RecordedRequest& request) {
        const Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        // A copy, because the tokens are matched against the id and the account that holds the
        // original is destroyed at the end. Tokens of all its sessions go, not just the one used
        // for this request.
        const QString id = QString::fromStdString(account->user.id);
        std::erase_if(m_accessTokens, [&](const auto& entry) { return entry.second == id; });
        std::erase_if(m_refreshTokens, [&](const auto& entry) { return entry.second == id; });
        m_accounts.erase(id);
        return message("Account deleted");
    });

    m_http.on("GET", QStringLiteral("/api/settings")).handle([this](const RecordedRequest& request) {
        const Account* account = bearerAccount(request);
        return account ? reply(200, account->settings) : detail(401, "Not authenticated");
    });

    m_http.on("PATCH", QStringLiteral("/api/settings")).handle([this](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const auto update = body<UpdateSettingsRequest>(request);
        if (!update)
            return detail(422, "Malformed request");
        apply(account->settings, *update);
        // The region is kept in both the user and the settings. Without this copy /api/auth/me
        // would go on reporting the old one after a change.
        account->user.region = account->settings.region;
        return reply(200, account->settings);
    });

    m_http.on("POST", QStringLiteral("/api/settings/change-password")).handle([this](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const auto form = body<ChangePasswordRequest>(request);
        if (!form)
            return detail(422, "Malformed request");
        // An account made through a sign-in link has no password to compare, so it can set its
        // first one here whatever currentPassword says.
        if (account->password && *account->password != QString::fromStdString(form->currentPassword))
            return detail(400, "The current password is not right");
        if (form->newPassword.size() < 8)
            return detail(400, "The password needs at least 8 characters");
        account->password = QString::fromStdString(form->newPassword);
        account->user.hasPassword = true;
        // Keeps seededAccount() truthful: whoever asks for the credentials after the change gets
        // the password that now works.
        if (m_seeded.email.compare(QString::fromStdString(account->user.email), Qt::CaseInsensitive) == 0)
            m_seeded.password = *account->password;
        return message("Password changed");
    });

    m_http.on("GET", QStringLiteral("/api/settings/transcription-options"))
        .handle([this](const RecordedRequest& request) {
            if (!bearerAccount(request))
                return detail(401, "Not authenticated");
            const auto option
                = [](const char* provider, const char* model, const char* label, const char* description) {
                      return TranscriptionModelOption { provider, model, label, description };
                  };
            // The first option of each list is the choice that defaultSettings() makes, so a new
            // account's settings can be found among the options. Change the two together.
            TranscriptionOptions options;
            options.dictationLiveSTT = { option("deepgram", "nova-3", "Nova 3", "Fast and accurate live transcription"),
                option("deepgram", "nova-2", "Nova 2", "The previous live model") };
            options.recordingLiveSTT = options.dictationLiveSTT;
            options.fileSTT = { option("deepgram", "nova-3", "Nova 3", "Transcribes uploaded recordings"),
                option("deepgram", "whisper-large", "Whisper large", "Slower, for hard audio") };
            options.dictationPostFilter = { option("none", "none", "Off", "The words as they were heard"),
                option("openai", "gpt-4o-mini", "Light clean-up", "Removes filler words and fixes punctuation") };
            return reply(200, options);
        });

    m_http.on("POST", QStringLiteral("/api/voice/session")).handle([this](const RecordedRequest& request) {
        if (!bearerAccount(request))
            return detail(401, "Not authenticated");
        const auto form = body<CreateRealtimeVoiceSessionRequest>(request);
        if (!form)
            return detail(422, "Malformed request");
        RealtimeVoiceSession session;
        session.provider = "dev-voice";
        session.mode = std::string(json::enumToString(form->mode));
        session.agentId = form->modelId.value_or("dev-voice-agent");
        // The voice session uses the same realtime provider as transcription. Its query is
        // replaced as a whole by a signature made for this answer.
        QUrl url = m_realtime.url();
        url.setQuery(QStringLiteral("signature=%1").arg(randomHex(16)));
        session.signedURL = url.toString().toStdString();
        session.expiresInSeconds = 300;
        session.environment = form->environment;
        session.branchId = form->branchId;
        return reply(200, session);
    });

    m_http.on("GET", QStringLiteral("/api/recordings")).handle([this](const RecordedRequest& request) {
        return recordingsRoute(request);
    });

    m_http.on("POST", QStringLiteral("/api/recordings")).handle([this](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const auto form = body<CreateRecordingRequest>(request);
        if (!form)
            return detail(422, "Malformed request");
        Recording created = recording(QString::fromStdString(form->title.value_or("")), form->type,
            RecordingStatus::pendingUpload, 0, QDateTime::currentDateTimeUtc());
        if (!form->title)
            created.title.reset();
        created.durationSeconds.reset();
        created.language = form->language;
        created.folderId = form->folderId;
        // Put at the front because recordingsRoute() sorts stably by creation time: of two
        // recordings with the same timestamp, the later one still comes first.
        account->recordings.insert(account->recordings.begin(), created);
        return reply(200, created);
    });

    m_http.on("POST", QStringLiteral("/api/transcription/session")).handle([this](const RecordedRequest& request) {
        if (!bearerAccount(request))
            return detail(401, "Not authenticated");
        const auto form = body<CreateRealtimeTranscriptionSessionRequest>(request);
        if (!form || form->channels < 1 || form->channels > 2)
            return detail(422, "Malformed request");
        QUrl url = m_realtime.url();
        QUrlQuery query(url);
        // Removing the item first keeps channels from appearing twice if the provider's address
        // already carries it. Other query items stay as they are.
        query.removeAllQueryItems(QStringLiteral("channels"));
        query.addQueryItem(QStringLiteral("channels"), QString::number(form->channels));
        url.setQuery(query);
        RealtimeTranscriptionSessionConfig config;
        config.provider = "deepgram";
        config.token = m_realtime.expectedToken().toStdString();
        config.expiresInSeconds = 60;
        config.sampleRate = 16000;
        config.audioFormat = "linear16";
        config.language = form->language;
        config.channels = form->channels;
        config.model = "nova-3";
        config.authScheme = "bearer";
        config.websocketURL = url.toString().toStdString();
        return reply(200, config);
    });

    installOnboardingRoutes();

    installLibraryRoutes();
    installDictationRoutes();
    installMainWindowRoutes();
    installBrainRoutes();
    installWorkspaceRoutes();
    installInboxRoutes();
    installAgentRoutes();
    installTasksRoutes();
    installPeopleRoutes();

    // Paths with an id in them, and whatever no route knows yet.
    m_http.otherwise().handle([this](const RecordedRequest& request) {
        const QString path = QUrl::fromPercentEncoding(request.path);
        const QString prefix = QStringLiteral("/api/recordings/");
        // Takes only a bare id: /api/recordings/abc matches, while /api/recordings/abc/audio has a
        // further slash and goes on to the 404. The path is decoded before the test, so an encoded
        // slash counts as one too.
        if (request.method == "DELETE" && path.startsWith(prefix) && !path.mid(prefix.size()).contains(u'/')) {
            Account* account = bearerAccount(request);
            if (!account)
                return detail(401, "Not authenticated");
            const std::string id = path.mid(prefix.size()).toStdString();
            // std::erase_if returns how many entries it removed; zero means that this account has
            // no such recording.
            const auto erased = std::erase_if(account->recordings, [&](const Recording& r) { return r.id == id; });
            return erased ? message("Recording deleted") : detail(404, "Recording not found");
        }
        std::fprintf(
            stderr, "velldesk-dev-service: no route for %s %s\n", request.method.constData(), qPrintable(path));
        return detail(404, "Not Found");
    });
}

// Filters, then sorts, then cuts out the page, so skip and limit count matching recordings and not
// stored ones. A filter that is not in the query is off, except for trashed: without it deleted
// recordings are left out, and with it only they are returned.
FakeResponse DevService::recordingsRoute(const RecordedRequest& request)
{
    const Account* account = bearerAccount(request);
    if (!account)
        return detail(401, "Not authenticated");
    const QUrlQuery query(QString::fromLatin1(request.rawQuery()));
    const int skip = std::max(0, query.queryItemValue(QStringLiteral("skip")).toInt());
    bool limited = false;
    // The flag tells a missing or unreadable limit, which returns everything after skip, from
    // limit=0, which returns an empty page.
    const int limit = query.queryItemValue(QStringLiteral("limit")).toInt(&limited);
    const bool trashed = query.queryItemValue(QStringLiteral("trashed")) == QLatin1String("true");
    const QString type = query.queryItemValue(QStringLiteral("type"));
    const QString folder = query.queryItemValue(QStringLiteral("folder_id"));
    const bool starred = query.queryItemValue(QStringLiteral("starred")) == QLatin1String("true");
    std::vector<Recording> matching;
    for (const Recording& r : account->recordings) {
        if (r.deletedAt.has_value() != trashed)
            continue;
        if (!type.isEmpty() && json::enumToString(r.type) != type.toStdString())
            continue;
        // Compared as optionals, so a recording without a folder counts as different and is left
        // out.
        if (!folder.isEmpty() && r.folderId != std::optional<std::string>(folder.toStdString()))
            continue;
        if (starred && !r.starredAt)
            continue;
        matching.push_back(r);
    }
    std::stable_sort(matching.begin(), matching.end(),
        [](const Recording& a, const Recording& b) { return a.createdAt > b.createdAt; });
    // Both values are clamped so that the iterators stay inside the vector. With 5 matches, skip=4
    // and limit=3 give first = 4 and count = min(3, 1) = 1; skip=9 gives first = 5 and count = 0.
    const auto first = std::min<std::size_t>(std::size_t(skip), matching.size());
    const auto count = limited && limit >= 0 ? std::min<std::size_t>(std::size_t(limit), matching.size() - first)
                                             : matching.size() - first;
    return reply(200,
        std::vector<Recording>(
            matching.begin() + std::ptrdiff_t(first), matching.begin() + std::ptrdiff_t(first + count)));
}

void DevService::onAudio(int connection, const QByteArray& frame)
{
    // A connection seen for the first time starts at zero. This is a reference, so the addition
    // below updates the stored total.
    qint64& bytes = m_audioBytes[connection];
    const qint64 before = bytes / (kBytesPerSecond * kSecondsPerLine);
    bytes += frame.size();
    const qint64 lines = bytes / (kBytesPerSecond * kSecondsPerLine);
    if (lines == before)
        return;
    const double start = double(before * kSecondsPerLine);
    m_realtime.sendResult(QStringLiteral("This is line %1 of the development transcript.").arg(lines), true, false,
        start, double(kSecondsPerLine), connection);
}

} // namespace vell::test
