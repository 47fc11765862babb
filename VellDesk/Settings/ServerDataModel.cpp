/*
 * Holds the state behind the server section of the settings: what the service reports about the
 * server and its data, and a form that can be sent for one check at a time. Setters store a value
 * and emit `changed` when it differs; the two coroutines store replies and emit the same signal,
 * on which the view redraws. Both coroutines write the one error field. After each wait they test
 * a lifetime token before touching a member.
 */
#include "Settings/ServerDataModel.h"

#include "Client/AccountClient.h"
#include "Core/ServiceAddress.h"
#include "Foundation/Async/Captured.h"
#include "Settings/SettingsText.h"

#include <QUrl>

namespace vell {

using settingstext::wipe;

ServerDataModel::ServerDataModel(const SettingsContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
{
}

ServerDataModel::~ServerDataModel()
{
    wipeSSHPassword();
}

QCoro::Task<void> ServerDataModel::loadServerData(bool silent)
{
    // Taken before the first suspension, while the object surely exists. After a co_await the
    // model may be gone, and this local token can still be read then.
    auto alive = m_lifetime.alive();
    if (!silent) {
        // Visible loads exclude each other. A silent load may run beside one and leaves the flag
        // alone, so it can't end the other's busy state.
        if (m_serverDataLoading)
            co_return;
        m_serverDataLoading = true;
        Q_EMIT changed();
    }
    // Both requests start before either is awaited.
    auto infoTask = m_context.client->account().getSystemInfo();
    auto mapTask = m_context.client->account().getSystemDataMap();
    auto info = co_await captured(std::move(infoTask));
    if (!alive)
        co_return;
    std::exception_ptr error = info.error();
    if (!error) {
        // The info is published while the map is still on its way, so the hosting label can update
        // early. If the map then fails, the new info stays beside the previous map.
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
    // A silent load neither sets nor clears the error text, even when it fails.
    if (error && !silent) {
        m_serverDataError
            = ServiceSectionsModelTr::tr("Couldn't load server data: %1").arg(settingstext::describe(error));
    }
    if (!silent)
        m_serverDataLoading = false;
    Q_EMIT changed();
}

// Comparing first ends the loop between form and model: `changed` refreshes the view, and a field
// that reports the same text back causes no second signal.
#define VELL_SERVER_SETTER(name, member)                                                                               \
    void ServerDataModel::name(const QString& text)                                                                    \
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

void ServerDataModel::setServerDataSSHPassword(const QString& text)
{
    if (m_serverDataSSHPassword == text)
        return;
    // Assignment alone would let go of the old characters without clearing them, so they are wiped
    // first.
    wipe(m_serverDataSSHPassword);
    m_serverDataSSHPassword = text;
    Q_EMIT changed();
}

void ServerDataModel::setServerDataAuthMethod(SelfHostAuthMethod method)
{
    if (m_serverDataAuthMethod == method)
        return;
    // Both credentials survive a switch; canCheckServerSetup and serverProvisionRequest read just
    // the one that belongs to the chosen method.
    m_serverDataAuthMethod = method;
    Q_EMIT changed();
}

void ServerDataModel::setServerDataShowAdvancedDomain(bool open)
{
    if (m_serverDataShowAdvancedDomain == open)
        return;
    m_serverDataShowAdvancedDomain = open;
    Q_EMIT changed();
}

QString ServerDataModel::serverHostingLabel() const
{
    // The reported mode wins over the address. Until info has loaded, or for another mode, the
    // label comes from the client's base URL: the built-in host gives the cloud name with the host
    // in brackets, a different host is shown bare, and a URL without a host is shown whole.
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

int ServerDataModel::ownershipEntryCount(OwnershipClassification classification) const
{
    if (!m_serverDataMap)
        return 0;
    int count = 0;
    // Tables and artifacts are summed: two matching tables and one matching artifact give 3.
    for (const auto* list : { &m_serverDataMap->tables, &m_serverDataMap->artifacts }) {
        for (const OwnershipEntry& entry : *list)
            count += entry.classification == classification ? 1 : 0;
    }
    return count;
}

bool ServerDataModel::canCheckServerSetup() const
{
    // A password of spaces alone counts as missing here, although serverProvisionRequest sends a
    // password untrimmed.
    const QString& credential
        = m_serverDataAuthMethod == SelfHostAuthMethod::sshKey ? m_serverDataSSHPublicKey : m_serverDataSSHPassword;
    return !m_serverDataVPSAddress.trimmed().isEmpty() && !m_serverDataSSHUser.trimmed().isEmpty()
        && !credential.trimmed().isEmpty();
}

SelfHostProvisionRequest ServerDataModel::serverProvisionRequest() const
{
    SelfHostProvisionRequest request;
    const QString domain = m_serverDataPublicDomain.trimmed();
    // A blank domain leaves the request's hostname untouched instead of setting an empty string.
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

QCoro::Task<void> ServerDataModel::checkServerSetup()
{
    auto alive = m_lifetime.alive();
    if (!canCheckServerSetup() || m_serverDataSubmitting)
        co_return;
    // The request is a snapshot taken before `changed` goes out, so later edits to the form can't
    // alter what is sent.
    SelfHostProvisionRequest request = serverProvisionRequest();
    m_serverDataSubmitting = true;
    m_serverDataError.reset();
    m_serverDataResult.reset();
    Q_EMIT changed();
    // captured() hands a failure back as a value, so success and failure both reach the cleanup
    // below.
    auto reply = co_await captured(m_context.client->account().provisionSelfHost(std::move(request)));
    if (!alive)
        co_return;
    if (reply.failed()) {
        m_serverDataError
            = ServiceSectionsModelTr::tr("Couldn't check this server: %1").arg(settingstext::describe(reply.error()));
    } else {
        m_serverDataResult = std::move(reply).value();
    }
    // Runs before the signal, so one refresh shows the outcome, the wiped password and the idle
    // state together.
    finishServerProvisioning();
    Q_EMIT changed();
}

void ServerDataModel::finishServerProvisioning()
{
    // The method is read after the reply, so it must not change while a check runs; the view
    // disables the picker for that time. A check by key leaves the form filled for another run.
    if (m_serverDataAuthMethod == SelfHostAuthMethod::password)
        wipeSSHPassword();
    m_serverDataSubmitting = false;
}

void ServerDataModel::wipeSSHPassword()
{
    wipe(m_serverDataSSHPassword);
}

QString ServerDataModel::provisionStepStatusLabel(const QString& status) const
{
    // Matching is exact, and a status not listed is returned as received, without translation. The
    // view compares the same raw string to colour the review status, so the two must stay in step.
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

} // namespace vell
