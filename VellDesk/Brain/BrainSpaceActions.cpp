/*
 * Runs the requests the Brain screen makes for its selected space as coroutines. They share one
 * course: read the space id, clear the old message, emit `changed`, await the client, store the
 * message or hand on the error, and emit `changed` again. The id is read once at the start, so a
 * later change of selection does not redirect a request under way.
 */
#include "Brain/BrainSpaceActions.h"

#include "Brain/BrainText.h"
#include "Client/BrainClient.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Text/Translations.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"

namespace vell {

namespace {
constexpr const char* kContextTask = "Use this Brain as the source of truth.";

QString describe(const std::exception_ptr& error)
{
    return UserFacingErrorFormatter::message(error, UserFacingErrorContext::generic);
}
} // namespace

BrainSpaceActions::BrainSpaceActions(APIClient* client, SpaceId spaceId, Outcome outcome, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_spaceId(std::move(spaceId))
    , m_outcome(std::move(outcome))
{
}

void BrainSpaceActions::setContextMessage(std::optional<QString> message)
{
    m_contextMessage = std::move(message);
    Q_EMIT changed();
}

QCoro::Task<void> BrainSpaceActions::prepareAssistantContext()
{
    // Taken before the first suspension: the object can be destroyed while the request is out, so
    // this is tested after the await before a member is touched.
    auto alive = m_lifetime.alive();
    const QString spaceId = m_spaceId();
    if (spaceId.isEmpty() || m_contextLoading)
        co_return;
    // Set before `changed` is emitted, so that a listener redrawing on the signal finds the busy
    // state; until it is cleared below, a second call returns at once.
    m_contextLoading = true;
    m_contextMessage.reset();
    Q_EMIT changed();
    BrainSpaceContextRequest request;
    request.task = kContextTask;
    request.limit = kContextLimit;
    auto reply = co_await captured(m_client->brain().getBrainSpaceContext(spaceId, request));
    if (!alive)
        co_return;
    if (reply.failed()) {
        // The earlier preview stays after a failure, as only the message was reset at the start.
        m_outcome(describe(reply.error()));
    } else {
        auto context = std::move(reply).value();
        m_contextPreview = QString::fromStdString(context.markdown);
        // A count of 12 gives "12 approved items ready for Vell."; with 0 the preview is stored
        // all the same.
        m_contextMessage = context.claimCount != 0
            ? QString::number(context.claimCount) + untranslated(" approved items ready for Vell.")
            : untranslated("No approved knowledge yet. Approve suggestions first, then Vell can use them.");
        m_outcome(std::nullopt);
    }
    m_contextLoading = false;
    Q_EMIT changed();
}

QCoro::Task<void> BrainSpaceActions::addMember(QString email, QString role)
{
    auto alive = m_lifetime.alive();
    const QString trimmed = email.trimmed();
    const QString spaceId = m_spaceId();
    if (spaceId.isEmpty() || trimmed.isEmpty() || m_sharing)
        co_return;
    m_sharing = true;
    m_shareMessage.reset();
    Q_EMIT changed();
    auto reply = co_await captured(m_client->brain().addBrainSpaceMember(spaceId, trimmed, role));
    if (!alive)
        co_return;
    if (reply.failed()) {
        m_outcome(describe(reply.error()));
    } else {
        // Names the role by its value ("viewer", "editor"), as the rest of the line stays English.
        m_shareMessage = untranslated("Shared with ") + trimmed + untranslated(" as ") + role + QLatin1Char('.');
        m_outcome(std::nullopt);
    }
    m_sharing = false;
    Q_EMIT changed();
}

QCoro::Task<void> BrainSpaceActions::exportSpace(QString profile)
{
    auto alive = m_lifetime.alive();
    const QString spaceId = m_spaceId();
    if (spaceId.isEmpty())
        co_return;
    m_exportMessage.reset();
    Q_EMIT changed();
    auto reply = co_await captured(m_client->brain().exportBrainSpace(spaceId, profile));
    if (!alive)
        co_return;
    if (reply.failed()) {
        m_outcome(describe(reply.error()));
        Q_EMIT changed();
        co_return;
    }
    // Only the number of files is shown: the notes themselves stay with the
    // service, nothing is written here.
    m_exportMessage = exportResultMessage(std::int64_t(reply.value().files.size()));
    m_outcome(std::nullopt);
    Q_EMIT changed();
}

} // namespace vell
