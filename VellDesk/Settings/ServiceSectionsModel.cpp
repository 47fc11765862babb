#include "Settings/ServiceSectionsModel.h"

#include "Client/APIClient.h"
#include "Core/Detached.h"
#include "Core/ServiceAddress.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/Sleep.h"
#include "Foundation/Error.h"
#include "Foundation/Text/LanguageManager.h"
#include "Settings/IdentityAndVoiceSection.h"
#include "Settings/McpIngestionSection.h"
#include "Settings/ServiceSectionViews.h"
#include "Settings/SettingsText.h"

#include <QCoreApplication>
#include <QUrl>
#include <chrono>

namespace vell {

namespace {

struct ServiceSectionsModelTr {
    Q_DECLARE_TR_FUNCTIONS(ServiceSectionsModel)
};

} // namespace

namespace {

using settingstext::qt;
using settingstext::wipe;

} // namespace

ServiceSectionsModel::ServiceSectionsModel(const SettingsContext& context, WallClock now, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_now(std::move(now))
{
    if (!m_now) {
        m_now
            = [] { return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()); };
    }
}

ServiceSectionsModel::~ServiceSectionsModel()
{
    stopTelegramLinkPolling();
    // A "Copied" acknowledgement still showing ends with the service sections.
    m_copyAcknowledgements.cancel();
    wipeSSHPassword();
}

QString ServiceSectionsModel::failure(const char* source, const std::exception_ptr& error) const
{
    return ServiceSectionsModelTr::tr(source).arg(settingstext::describe(error));
}

// MARK: - Telegram

void ServiceSectionsModel::setTelegramLinkCode(const QString& code)
{
    if (m_telegramLinkCode == code)
        return;
    m_telegramLinkCode = code;
    Q_EMIT changed();
}

void ServiceSectionsModel::setTelegramShowCodeEntry(bool open)
{
    if (m_telegramShowCodeEntry == open)
        return;
    m_telegramShowCodeEntry = open;
    Q_EMIT changed();
}

bool ServiceSectionsModel::canClaimTelegramCode() const
{
    return !m_telegramLoading && !m_telegramLinkCode.trimmed().isEmpty();
}

QCoro::Task<void> ServiceSectionsModel::loadTelegramStatus(bool silent)
{
    auto alive = m_lifetime.alive();
    if (!silent) {
        if (m_telegramLoading)
            co_return;
        m_telegramLoading = true;
        Q_EMIT changed();
    }
    const quint64 generation = m_telegramStatusGeneration;
    auto reply = co_await captured(m_context.client->getTelegramLink());
    if (!alive)
        co_return;
    if (!reply.failed() && generation != m_telegramStatusGeneration) {
        // A claim, an unlink or another load stored a newer status while
        // this one was on the way: the older answer is dropped.
        if (!silent) {
            m_telegramLoading = false;
            Q_EMIT changed();
        }
        co_return;
    }
    if (reply.failed()) {
        if (silent)
            co_return;
        m_telegramError
            = failure(QT_TRANSLATE_NOOP("ServiceSectionsModel", "Couldn't load Telegram status: %1"), reply.error());
        m_telegramLoading = false;
        Q_EMIT changed();
        co_return;
    }
    storeTelegramStatus(std::move(reply).value());
    if (m_telegramStatus->linked) {
        m_telegramPairing.reset();
        m_telegramLinkCode.clear();
        stopTelegramLinkPolling();
    }
    m_telegramError.reset();
    if (!silent)
        m_telegramLoading = false;
    Q_EMIT changed();
}

void ServiceSectionsModel::storeTelegramStatus(TelegramLinkStatus status)
{
    m_telegramStatus = std::move(status);
    ++m_telegramStatusGeneration;
}

void ServiceSectionsModel::stopTelegramLinkPolling()
{
    if (!m_telegramPoll)
        return;
    m_telegramPoll->cancel();
    m_telegramPoll.reset();
}

void ServiceSectionsModel::startTelegramLinkPolling(Timestamp until)
{
    stopTelegramLinkPolling();
    Clock& clock = *m_context.clock;
    const auto left = std::chrono::duration_cast<Clock::Duration>(until - m_now());
    m_telegramPoll = std::make_unique<CancellationSource>();
    startDetached(pollTelegramLink(clock.now() + left, m_telegramPoll->token()));
}

QCoro::Task<void> ServiceSectionsModel::pollTelegramLink(Clock::Duration deadline, CancellationToken token)
{
    auto alive = m_lifetime.alive();
    Clock& clock = *m_context.clock;
    while (!token.isCancelled() && clock.now() < deadline) {
        const Clock::Duration interval = kTelegramPollInterval;
        auto slept = co_await captured(sleepFor(interval, token, clock));
        if (!alive || slept.failed() || token.isCancelled())
            co_return;
        co_await loadTelegramStatus(true);
        if (!alive || (m_telegramStatus && m_telegramStatus->linked))
            co_return;
    }
}

QCoro::Task<void> ServiceSectionsModel::connectTelegram()
{
    auto alive = m_lifetime.alive();
    if (m_telegramLoading)
        co_return;
    stopTelegramLinkPolling();
    m_telegramLoading = true;
    Q_EMIT changed();
    auto reply = co_await captured(m_context.client->startTelegramLink());
    if (!alive)
        co_return;
    if (reply.failed()) {
        m_telegramError
            = failure(QT_TRANSLATE_NOOP("ServiceSectionsModel", "Couldn't start Telegram pairing: %1"), reply.error());
    } else {
        m_telegramPairing = std::move(reply).value();
        m_telegramError.reset();
        startTelegramLinkPolling(m_telegramPairing->expiresAt);
    }
    m_telegramLoading = false;
    Q_EMIT changed();
}

QCoro::Task<void> ServiceSectionsModel::claimTelegramCode()
{
    auto alive = m_lifetime.alive();
    if (m_telegramLoading)
        co_return;
    const QString code = m_telegramLinkCode.trimmed();
    if (code.isEmpty())
        co_return;
    m_telegramLoading = true;
    Q_EMIT changed();
    auto reply = co_await captured(m_context.client->claimTelegramLink(code));
    if (!alive)
        co_return;
    if (reply.failed()) {
        m_telegramError = failure(
            QT_TRANSLATE_NOOP("ServiceSectionsModel", "Couldn't link Telegram with this code: %1"), reply.error());
    } else {
        storeTelegramStatus(std::move(reply).value());
        m_telegramPairing.reset();
        m_telegramLinkCode.clear();
        stopTelegramLinkPolling();
        m_telegramError.reset();
    }
    m_telegramLoading = false;
    Q_EMIT changed();
}

QCoro::Task<void> ServiceSectionsModel::disconnectTelegram()
{
    auto alive = m_lifetime.alive();
    if (m_telegramLoading)
        co_return;
    m_telegramLoading = true;
    Q_EMIT changed();
    auto unlinked = co_await captured(m_context.client->deleteTelegramLink());
    if (!alive)
        co_return;
    std::exception_ptr error = unlinked.error();
    if (!error) {
        m_telegramPairing.reset();
        m_telegramLinkCode.clear();
        stopTelegramLinkPolling();
        Q_EMIT changed();
        auto status = co_await captured(m_context.client->getTelegramLink());
        if (!alive)
            co_return;
        if (status.failed()) {
            error = status.error();
        } else {
            storeTelegramStatus(std::move(status).value());
            m_telegramError.reset();
        }
    }
    if (error) {
        m_telegramError = failure(QT_TRANSLATE_NOOP("ServiceSectionsModel", "Couldn't disconnect Telegram: %1"), error);
    }
    m_telegramLoading = false;
    Q_EMIT changed();
}

bool ServiceSectionsModel::openTelegram(const TelegramPairing& pairing)
{
    // The link comes from the service: only Telegram's own scheme is opened,
    // never a web page, a file or another application's handler.
    const QUrl url(qt(pairing.deepLink), QUrl::StrictMode);
    const bool opened = url.isValid() && url.scheme().compare(QLatin1String("tg"), Qt::CaseInsensitive) == 0
        && m_context.presenter && m_context.presenter->openUrl(url);
    if (!opened) {
        m_telegramError = ServiceSectionsModelTr::tr("Couldn't open Telegram.");
        Q_EMIT changed();
    }
    return opened;
}

QString ServiceSectionsModel::telegramAccountLabel() const
{
    //: Settings, Telegram: state of a linked Telegram account
    const QString connected = ServiceSectionsModelTr::tr("Connected");
    if (!m_telegramStatus)
        return connected;
    if (m_telegramStatus->username && !m_telegramStatus->username->empty())
        return QLatin1Char('@') + qt(*m_telegramStatus->username);
    QStringList names;
    for (const auto& name : { m_telegramStatus->firstName, m_telegramStatus->lastName }) {
        const QString trimmed = name ? qt(*name).trimmed() : QString();
        if (!trimmed.isEmpty())
            names << trimmed;
    }
    return names.isEmpty() ? connected : names.join(QLatin1Char(' '));
}

QString ServiceSectionsModel::telegramIntroduction() const
{
    const QString handle = QString::fromLatin1(kTelegramBotHandle);
    return ServiceSectionsModelTr::tr(
        "Connect @%1 to send voice messages, videos, and text questions to Vell. You can start from VellDesk or enter "
        "a code from the bot.")
        .arg(handle);
}

QString ServiceSectionsModel::telegramFooter() const
{
    return ServiceSectionsModelTr::tr(
        "Media sent to the bot is transcribed, summarized, and saved to your Inbox. Text messages are handled as Vell "
        "questions.");
}

// MARK: - Server and data

QCoro::Task<void> ServiceSectionsModel::loadServerData(bool silent)
{
    auto alive = m_lifetime.alive();
    if (!silent) {
        if (m_serverDataLoading)
            co_return;
        m_serverDataLoading = true;
        Q_EMIT changed();
    }
    // Both requests start before either is awaited.
    auto infoTask = m_context.client->getSystemInfo();
    auto mapTask = m_context.client->getSystemDataMap();
    auto info = co_await captured(std::move(infoTask));
    if (!alive)
        co_return;
    std::exception_ptr error = info.error();
    if (!error) {
        m_serverDataInfo = std::move(info).value();
        Q_EMIT changed();
        auto map = co_await captured(std::move(mapTask));
        if (!alive)
            co_return;
        error = map.error();
        if (!error) {
            m_serverDataMap = std::move(map).value();
            if (!silent)
                m_serverDataError.reset();
        }
    }
    if (error && !silent) {
        m_serverDataError = failure(QT_TRANSLATE_NOOP("ServiceSectionsModel", "Couldn't load server data: %1"), error);
    }
    if (!silent)
        m_serverDataLoading = false;
    Q_EMIT changed();
}

#define VELL_SERVER_SETTER(name, member)                                                                               \
    void ServiceSectionsModel::name(const QString& text)                                                               \
    {                                                                                                                  \
        if ((member) == text)                                                                                          \
            return;                                                                                                    \
        (member) = text;                                                                                               \
        Q_EMIT changed();                                                                                              \
    }
VELL_SERVER_SETTER(setServerDataVPSAddress, m_serverDataVPSAddress)
VELL_SERVER_SETTER(setServerDataSSHUser, m_serverDataSSHUser)
VELL_SERVER_SETTER(setServerDataPublicDomain, m_serverDataPublicDomain)
VELL_SERVER_SETTER(setServerDataSSHPublicKey, m_serverDataSSHPublicKey)
#undef VELL_SERVER_SETTER

void ServiceSectionsModel::setServerDataSSHPassword(const QString& text)
{
    if (m_serverDataSSHPassword == text)
        return;
    wipe(m_serverDataSSHPassword);
    m_serverDataSSHPassword = text;
    Q_EMIT changed();
}

void ServiceSectionsModel::setServerDataAuthMethod(SelfHostAuthMethod method)
{
    if (m_serverDataAuthMethod == method)
        return;
    m_serverDataAuthMethod = method;
    Q_EMIT changed();
}

void ServiceSectionsModel::setServerDataShowAdvancedDomain(bool open)
{
    if (m_serverDataShowAdvancedDomain == open)
        return;
    m_serverDataShowAdvancedDomain = open;
    Q_EMIT changed();
}

QString ServiceSectionsModel::serverHostingLabel() const
{
    if (m_serverDataInfo && m_serverDataInfo->deploymentMode == DeploymentMode::selfHost)
        return ServiceSectionsModelTr::tr("My server");
    if (m_serverDataInfo && m_serverDataInfo->deploymentMode == DeploymentMode::provisioning)
        //: Settings, server data: state of a server that is being set up
        return ServiceSectionsModelTr::tr("Provisioning");
    const QUrl base = m_context.client->baseURL();
    const QString host = base.host();
    if (host.isEmpty())
        return base.toString();
    const QString ownDomain = ServiceAddress::builtIn().host();
    if (host == ownDomain)
        return QStringLiteral("Vell Cloud (") + ownDomain + QLatin1Char(')');
    return host;
}

int ServiceSectionsModel::ownershipEntryCount(OwnershipClassification classification) const
{
    if (!m_serverDataMap)
        return 0;
    int count = 0;
    for (const auto* list : { &m_serverDataMap->tables, &m_serverDataMap->artifacts }) {
        for (const OwnershipEntry& entry : *list)
            count += entry.classification == classification ? 1 : 0;
    }
    return count;
}

bool ServiceSectionsModel::canCheckServerSetup() const
{
    const QString& credential
        = m_serverDataAuthMethod == SelfHostAuthMethod::sshKey ? m_serverDataSSHPublicKey : m_serverDataSSHPassword;
    return !m_serverDataVPSAddress.trimmed().isEmpty() && !m_serverDataSSHUser.trimmed().isEmpty()
        && !credential.trimmed().isEmpty();
}

SelfHostProvisionRequest ServiceSectionsModel::serverProvisionRequest() const
{
    SelfHostProvisionRequest request;
    const QString domain = m_serverDataPublicDomain.trimmed();
    if (!domain.isEmpty())
        request.hostname = domain.toStdString();
    request.vpsIP = m_serverDataVPSAddress.trimmed().toStdString();
    request.sshUsername = m_serverDataSSHUser.trimmed().toStdString();
    request.authMethod = m_serverDataAuthMethod;
    if (m_serverDataAuthMethod == SelfHostAuthMethod::sshKey)
        request.sshPublicKey = m_serverDataSSHPublicKey.trimmed().toStdString();
    else
        request.sshPassword = m_serverDataSSHPassword.toStdString(); // as typed: spaces may belong to it
    return request;
}

QCoro::Task<void> ServiceSectionsModel::checkServerSetup()
{
    auto alive = m_lifetime.alive();
    if (!canCheckServerSetup() || m_serverDataSubmitting)
        co_return;
    SelfHostProvisionRequest request = serverProvisionRequest();
    m_serverDataSubmitting = true;
    m_serverDataError.reset();
    m_serverDataResult.reset();
    Q_EMIT changed();
    auto reply = co_await captured(m_context.client->provisionSelfHost(std::move(request)));
    if (!alive)
        co_return;
    if (reply.failed()) {
        m_serverDataError
            = failure(QT_TRANSLATE_NOOP("ServiceSectionsModel", "Couldn't check this server: %1"), reply.error());
    } else {
        m_serverDataResult = std::move(reply).value();
    }
    finishServerProvisioning();
    Q_EMIT changed();
}

void ServiceSectionsModel::finishServerProvisioning()
{
    if (m_serverDataAuthMethod == SelfHostAuthMethod::password)
        wipeSSHPassword();
    m_serverDataSubmitting = false;
}

void ServiceSectionsModel::wipeSSHPassword()
{
    wipe(m_serverDataSSHPassword);
}

QString ServiceSectionsModel::provisionStepStatusLabel(const QString& status) const
{
    if (status == QLatin1String("manual_review_required"))
        //: Settings, server data: status of a set-up step awaiting manual review (lower case)
        return ServiceSectionsModelTr::tr("review");
    if (status == QLatin1String("pending"))
        //: Settings, server data: status of a set-up step not run yet (lower case)
        return ServiceSectionsModelTr::tr("pending");
    if (status == QLatin1String("blocked"))
        //: Settings, server data: status of a set-up step that cannot run (lower case)
        return ServiceSectionsModelTr::tr("blocked");
    return status;
}

// MARK: - MCP setup

void ServiceSectionsModel::setMcpClient(McpClient client)
{
    if (m_mcpClient == client)
        return;
    m_mcpClient = client;
    Q_EMIT changed();
}

QString ServiceSectionsModel::mcpEndpoint() const
{
    return mcpEndpointAddress(m_context.client->baseURL());
}

McpClientGuide ServiceSectionsModel::mcpGuide() const
{
    return mcpClientGuide(m_mcpClient, mcpEndpoint());
}

void ServiceSectionsModel::copyToPasteboard(const QString& text, const QString& field)
{
    if (m_context.presenter)
        m_context.presenter->copyText(text);
    m_mcpCopiedField = field;
    Q_EMIT changed();
    startDetached(clearCopiedField(field));
}

QCoro::Task<void> ServiceSectionsModel::clearCopiedField(QString field)
{
    auto alive = m_lifetime.alive();
    const Clock::Duration wait = kCopyAcknowledgement;
    const CancellationToken token = m_copyAcknowledgements.token();
    auto slept = co_await captured(sleepFor(wait, token, *m_context.clock));
    if (!alive || slept.failed() || m_mcpCopiedField != field)
        co_return;
    m_mcpCopiedField.reset();
    Q_EMIT changed();
}

// MARK: - Sections

std::vector<QWidget*> ServiceSectionsModel::makeInboxAndSourcesSections(QWidget* parent)
{
    return { new ServerDataSectionView(*this, parent), new TelegramSectionView(*this, parent),
        new McpSetupSectionView(*this, parent), new McpIngestionSection(m_context, parent) };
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
