/*
 * Drives the list of connected MCP sources and the form that adds one. The form's setters and
 * canSubmit work on local fields; submit sends them, then clears the form and reloads the list,
 * and deleteConnection reloads it too, so m_connections is filled only from the service's listing.
 * Failures from any of the requests end up in the one m_error text. The token field is passed to
 * wipe wherever it is replaced or dropped, and coroutines check their lifetime token after waiting
 * before they use members.
 */
#include "Settings/McpIngestionModel.h"

#include "Client/AccountClient.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Error.h"
#include "Foundation/Text/LanguageManager.h"
#include "Settings/SettingsText.h"

#include <QCoreApplication>
#include <algorithm>

namespace vell {

namespace {

struct McpIngestionModelTr {
    Q_DECLARE_TR_FUNCTIONS(McpIngestionModel)
};

} // namespace

McpIngestionModel::McpIngestionModel(const SettingsContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
{
}

McpIngestionModel::~McpIngestionModel()
{
    // A token typed but never submitted is still in the field when the model goes away, so it is
    // wiped here too.
    settingstext::wipe(m_token);
}

void McpIngestionModel::setLabel(const QString& text)
{
    if (m_label != text) {
        m_label = text;
        Q_EMIT changed();
    }
}

void McpIngestionModel::setUrl(const QString& text)
{
    if (m_url != text) {
        m_url = text;
        Q_EMIT changed();
    }
}

void McpIngestionModel::setToken(const QString& text)
{
    if (m_token != text) {
        // Assigning a QString only lets go of the old buffer, so the former token is wiped first,
        // while the member still refers to it.
        settingstext::wipe(m_token);
        m_token = text;
        Q_EMIT changed();
    }
}

void McpIngestionModel::openAddForm()
{
    m_showAddForm = true;
    Q_EMIT changed();
}

// Also the clean-up step of a successful submit, so whatever is added to the form must be reset
// here to serve both paths.
void McpIngestionModel::cancelAddForm()
{
    m_showAddForm = false;
    m_label.clear();
    m_url.clear();
    settingstext::wipe(m_token);
    m_error.reset();
    Q_EMIT changed();
}

// The token is optional and plays no part here. Label "Wiki" with a URL of a single tab is
// refused, because the URL is empty after trimming.
bool McpIngestionModel::canSubmit() const
{
    return !m_submitting && !settingstext::trimSpacesAndTabs(m_label).isEmpty()
        && !settingstext::trimSpacesAndTabs(m_url).isEmpty();
}

// Stores the text without emitting changed; each caller emits once it has finished updating its
// own flags.
void McpIngestionModel::fail(const std::exception_ptr& error)
{
    m_error = settingstext::describe(error);
}

QCoro::Task<void> McpIngestionModel::load()
{
    auto alive = m_lifetime.alive();
    m_loading = true;
    Q_EMIT changed();
    auto reply = co_await captured(m_context.client->account().listMcpConnections());
    if (!alive)
        co_return;
    // On failure the earlier list stays in place beside the error text.
    if (reply.failed())
        fail(reply.error());
    else
        m_connections = std::move(reply).value();
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<void> McpIngestionModel::submit()
{
    auto alive = m_lifetime.alive();
    // canSubmit is false while m_submitting is set, so a second submit during the first sends
    // nothing.
    if (!canSubmit())
        co_return;
    // trimmed() also removes line breaks, which often come along with a pasted token.
    const QString token = m_token.trimmed();
    m_submitting = true;
    Q_EMIT changed();
    const QString label = settingstext::trimSpacesAndTabs(m_label);
    const QString url = settingstext::trimSpacesAndTabs(m_url);
    // The type and the token must agree: a token of blanks only becomes empty, which gives "none"
    // and no token, while any other text gives "pat" and the trimmed token.
    const bool withToken = !token.isEmpty();
    const QString authType = withToken ? QStringLiteral("pat") : QStringLiteral("none");
    const std::optional<QString> authToken = withToken ? std::optional<QString>(token) : std::nullopt;
    auto created = co_await captured(
        m_context.client->account().createMcpConnection(label, url, authType, authToken, kSyncIntervalMinutes));
    if (!alive)
        co_return;
    if (created.failed()) {
        // The form stays open with its fields filled, so the user can correct them and submit
        // again.
        fail(created.error());
        m_submitting = false;
        Q_EMIT changed();
        co_return;
    }
    // Clears the form before the reload. The other way round, its reset of m_error would erase an
    // error reported by load. m_submitting stays set until the reload is done.
    cancelAddForm();
    co_await load();
    if (!alive)
        co_return;
    m_submitting = false;
    Q_EMIT changed();
}

// The id is taken by value because a coroutine keeps its own copy of such a parameter; a reference
// could dangle once the caller goes on. A successful sync changes nothing held here and emits
// nothing.
QCoro::Task<void> McpIngestionModel::sync(QString connectionId)
{
    auto alive = m_lifetime.alive();
    auto synced = co_await captured(m_context.client->account().syncMcpConnection(connectionId));
    if (!alive || !synced.failed())
        co_return;
    fail(synced.error());
    Q_EMIT changed();
}

QCoro::Task<void> McpIngestionModel::deleteConnection(QString connectionId)
{
    auto alive = m_lifetime.alive();
    const auto found = std::find_if(m_connections.begin(), m_connections.end(),
        [&](const McpIngestionConnection& c) { return QString::fromStdString(c.id) == connectionId; });
    // The name is copied before the question, since a reload during the wait could replace the
    // list and invalidate the iterator. An id not in the list gives an empty name.
    const QString name = found == m_connections.end() ? QString() : QString::fromStdString(found->serverLabel);
    // Stays true without a presenter, so the deletion then goes ahead without a question.
    bool confirmed = true;
    if (m_context.presenter) {
        const QString message = McpIngestionModelTr::tr(
            "This disconnects “%1” from VellDesk. Content already pulled in stays in your library.")
                                    .arg(name);
        const QString title = McpIngestionModelTr::tr("Delete source?");
        //: Settings, delete-source question: button that deletes the source
        const QString confirmLabel = McpIngestionModelTr::tr("Delete");
        //: Settings, delete-source question: button that keeps the source
        const QString cancelLabel = McpIngestionModelTr::tr("Cancel");
        confirmed = co_await m_context.presenter->confirm(title, message, confirmLabel, cancelLabel, true);
    }
    if (!alive || !confirmed)
        co_return;
    auto deleted = co_await captured(m_context.client->account().deleteMcpConnection(connectionId));
    if (!alive)
        co_return;
    if (deleted.failed()) {
        fail(deleted.error());
        Q_EMIT changed();
        co_return;
    }
    // The list is read again rather than edited locally. Nothing follows this wait, so no lifetime
    // check is needed after it.
    co_await load();
}

} // namespace vell

#include "moc_McpIngestionModel.cpp"
