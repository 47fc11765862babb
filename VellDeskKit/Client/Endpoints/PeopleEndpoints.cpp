// People known by voice, and tying a recording's speaker labels to them.
#include "Client/APIClientCalls.h"
#include "Client/Endpoints/EndpointSupport.h"
#include "Client/PathSegment.h"
#include "Client/RecordingsClient.h"
#include "Client/RequestBodies.h"

namespace vell {

namespace {

// Keeps the people known by voice and ties the speakers of a recording to them. Calls on one
// person build their path with personPath, calls on a recording's speakers with recordingPath.
// Creating, updating and merging return a Person, and assigning a speaker returns the whole
// recording detail, so the caller can refresh from the reply without a second request.
QString personPath(const QString& personId, const char* suffix = "")
{
    return QStringLiteral("/api/people/") + pathSegment(personId) + QLatin1String(suffix);
}

} // namespace

QCoro::Task<std::vector<Person>> RecordingsClient::listPeople()
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/people"));
    co_return co_await request<std::vector<Person>>(std::move(spec));
}

QCoro::Task<Person> RecordingsClient::createPerson(QString displayName, std::optional<QString> color)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/people"));
    spec.body(CreatePersonRequestBody { displayName.toStdString(), stdText(color) });
    co_return co_await request<Person>(std::move(spec));
}

// Name and color are independent. An absent one stays nullopt in the body, while an empty one goes
// out as an empty text, so the two cases remain distinct.
QCoro::Task<Person> RecordingsClient::updatePerson(
    QString personId, std::optional<QString> displayName, std::optional<QString> color)
{
    APIRequest spec(HTTPMethod::PATCH, personPath(personId));
    spec.body(UpdatePersonRequestBody { stdText(displayName), stdText(color) });
    co_return co_await request<Person>(std::move(spec));
}

QCoro::Task<void> RecordingsClient::deletePerson(QString personId)
{
    APIRequest spec(HTTPMethod::DELETE, personPath(personId));
    co_await requestVoid(std::move(spec));
}

// The direction matters: the person in the path is merged into the one in the body. With "a" and
// "b" the request goes to "/api/people/a/merge" and names "b" as the target; swapping the
// arguments reverses the merge.
QCoro::Task<Person> RecordingsClient::mergePerson(QString personId, QString intoPersonId)
{
    APIRequest spec(HTTPMethod::POST, personPath(personId, "/merge"));
    spec.body(MergePersonRequestBody { intoPersonId.toStdString() });
    co_return co_await request<Person>(std::move(spec));
}

// The speaker is tied either to a known person by id or to a new one by name. Both optionals are
// passed on independently, so choosing which to set is the caller's part.
QCoro::Task<RecordingDetail> RecordingsClient::assignSpeaker(
    QString recordingId, QString rawLabel, std::optional<QString> personId, std::optional<QString> newDisplayName)
{
    APIRequest spec(HTTPMethod::POST, recordingPath(recordingId, "/assign-speaker"));
    spec.body(AssignSpeakerRequestBody { rawLabel.toStdString(), stdText(personId), stdText(newDisplayName) });
    co_return co_await request<RecordingDetail>(std::move(spec));
}

QCoro::Task<RematchSpeakersResponse> RecordingsClient::rematchSpeakers(QString recordingId)
{
    APIRequest spec(HTTPMethod::POST, recordingPath(recordingId, "/rematch"));
    co_return co_await request<RematchSpeakersResponse>(std::move(spec));
}

} // namespace vell
