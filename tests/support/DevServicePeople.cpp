// The development service's people known by voice, and the speakers of
// transcripts tied to them: list, create, rename, delete and merge people,
// give a transcript's speaker label to a person, and match labels again.
#include "Client/RequestBodies.h"
#include "Models/Person.h"
#include "Models/RematchSpeakersResponse.h"
#include "Models/Segment.h"
#include "support/DevServiceShared.h"

#include <QUuid>
#include <algorithm>
#include <set>

namespace vell::test {

using namespace devservice;

// Keeps a list of people per account in memory, serves it over HTTP, and writes those people into
// transcript segments that the caller passes in. installPeopleRoutes creates the shared
// PeopleState, so it must run before assignSpeaker or rematchSpeakers, which both reach the lists
// through m_people. A segment receives copies of a person's id and name, so a later rename, merge
// or delete here changes the list and not the segments already tied. Voiceprint counts link the
// two halves: a person with a count of zero is passed over when labels are matched again.
struct DevService::PeopleState {
    std::map<std::string, std::vector<Person>> people; // by account id, in the order made
};

namespace {

// The id is "person-" plus the first eight hex digits of a random UUID. The new-person route
// passes 0 voiceprints and assignSpeaker passes 1, which decides whether rematchSpeakers considers
// the person.
Person person(std::string name, std::optional<std::string> color, std::int64_t voiceprints)
{
    Person p;
    p.id = "person-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toStdString();
    p.displayName = std::move(name);
    p.color = std::move(color);
    p.voiceprintCount = voiceprints;
    p.createdAt = nowIso();
    p.updatedAt = p.createdAt;
    return p;
}

bool blank(const std::string& text)
{
    return QString::fromStdString(text).trimmed().isEmpty();
}

// rawLabel stays as it was, so a later assignment or rematch can still find the segment by its
// label.
void tie(Segment& segment, const Person& to, bool automatic)
{
    segment.personId = to.id;
    segment.displayName = to.displayName;
    segment.speaker = to.displayName;
    segment.autoAssigned = automatic;
    // A manual tie clears the confidence left by an earlier automatic one.
    segment.matchConfidence = automatic ? std::optional<double>(0.87) : std::nullopt;
}

} // namespace

void DevService::installPeopleRoutes()
{
    m_people = std::make_shared<PeopleState>();
    // The handlers below keep this reference, so the object in m_people has to live as long as the
    // routes.
    PeopleState& state = *m_people;

    m_http.on("GET", QStringLiteral("/api/people")).handle([this, &state](const RecordedRequest& request) {
        const Account* account = bearerAccount(request);
        return account ? reply(200, state.people[account->user.id]) : detail(401, "Not authenticated");
    });
    m_http.on("POST", QStringLiteral("/api/people")).handle([this, &state](const RecordedRequest& request) {
        const Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const auto form = body<CreatePersonRequestBody>(request);
        if (!form || blank(form->displayName))
            return detail(422, "A person needs a name");
        const std::string name = QString::fromStdString(form->displayName).trimmed().toStdString();
        state.people[account->user.id].push_back(person(name, form->color, 0));
        return reply(200, state.people[account->user.id].back());
    });
    auto personRoute = [this, &state](const RecordedRequest& request) {
        const Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        auto& people = state.people[account->user.id];
        const QStringList parts = segmentsAfter(request, QStringLiteral("/api/people/"));
        const auto found = std::find_if(people.begin(), people.end(),
            [&](const Person& p) { return !parts.isEmpty() && p.id == parts[0].toStdString(); });
        if (found == people.end())
            return detail(404, "Person not found");
        if (parts.size() == 1 && request.method == "DELETE") {
            people.erase(found);
            return message("Person deleted");
        }
        if (parts.size() == 1 && request.method == "PATCH") {
            const auto change = body<UpdatePersonRequestBody>(request);
            // A missing name is accepted and leaves the stored one; a name of only spaces is
            // refused.
            if (!change || (change->displayName && blank(*change->displayName)))
                return detail(422, "Malformed request");
            if (change->displayName)
                found->displayName = QString::fromStdString(*change->displayName).trimmed().toStdString();
            if (change->color)
                found->color = change->color;
            found->updatedAt = nowIso();
            return reply(200, *found);
        }
        if (parts.size() == 2 && parts[1] == QLatin1String("merge") && request.method == "POST") {
            const auto merge = body<MergePersonRequestBody>(request);
            if (!merge)
                return detail(422, "Malformed request");
            const auto into = std::find_if(
                people.begin(), people.end(), [&](const Person& p) { return p.id == merge->intoPersonId; });
            // Merging a person into themselves is refused, since the erase below would remove the
            // survivor.
            if (into == people.end() || into == found)
                return detail(404, "Person to merge into not found");
            std::vector<std::string> aliases = into->aliases.value_or(std::vector<std::string> {});
            aliases.push_back(found->displayName);
            into->aliases = aliases;
            // Merging Bob with 2 voiceprints into Ann with 1 leaves Ann with 3 and the alias Bob.
            into->voiceprintCount += found->voiceprintCount;
            into->updatedAt = nowIso();
            // Copied before the erase, which shifts later elements and invalidates into when it
            // stands after found.
            const Person survivor = *into;
            people.erase(found);
            return reply(200, survivor);
        }
        return detail(404, "Not Found");
    };
    for (const char* method : { "PATCH", "DELETE", "POST" })
        m_http.on(method, QStringLiteral("/api/people/*")).handle(personRoute);
}

// Returns nothing on success, with the segments changed in place, and an error reply otherwise.
std::optional<FakeResponse> DevService::assignSpeaker(
    Account& account, const RecordedRequest& request, std::vector<Segment>& segments)
{
    const auto form = body<AssignSpeakerRequestBody>(request);
    // When both a personId and a new name are sent, the personId decides and the name is ignored.
    if (!form || (!form->personId && (!form->newDisplayName || blank(*form->newDisplayName))))
        return detail(422, "Choose a person or give a new name");
    auto& people = m_people->people[account.user.id];
    const Person* chosen = nullptr;
    if (form->personId) {
        const auto found
            = std::find_if(people.begin(), people.end(), [&](const Person& p) { return p.id == *form->personId; });
        if (found == people.end())
            return detail(404, "Person not found");
        chosen = &*found;
    } else {
        people.push_back(
            person(QString::fromStdString(*form->newDisplayName).trimmed().toStdString(), std::nullopt, 1));
        // The pointer is taken after push_back, which may move the whole vector.
        chosen = &people.back();
    }
    bool any = false;
    for (Segment& segment : segments) {
        if (segment.rawLabel == form->rawLabel) {
            tie(segment, *chosen, false);
            any = true;
        }
    }
    if (!any)
        return detail(404, "No such speaker in this transcript");
    return std::nullopt;
}

RematchSpeakersResponse DevService::rematchSpeakers(
    const Account& account, const Recording& recording, std::vector<Segment>& segments)
{
    RematchSpeakersResponse answer;
    answer.recordingId = recording.id;
    const auto& people = m_people->people[account.user.id];
    std::set<std::string> matched;
    for (Segment& segment : segments) {
        if (!segment.rawLabel)
            continue;
        if (segment.personId && !segment.autoAssigned)
            continue; // the user's own choice stays
        // A person whose voice is known takes the labels no one was given yet,
        // one label each, in the order the people were made.
        for (const Person& p : people) {
            if (p.voiceprintCount == 0)
                continue;
            // A person is taken only when a different label holds them, so all segments of one
            // label can share a person. With Ann and Bob known and nothing tied, the first S0
            // segment takes Ann, an S1 segment finds her taken and gets Bob, and the next S0
            // segment gets Ann again.
            const bool taken = std::any_of(segments.begin(), segments.end(),
                [&](const Segment& s) { return s.personId == p.id && s.rawLabel != segment.rawLabel; });
            if (!taken) {
                tie(segment, p, true);
                // A set counts a label once, however many segments carry it.
                matched.insert(*segment.rawLabel);
                break;
            }
        }
    }
    answer.updatedClusters = std::int64_t(matched.size());
    answer.matchedClusters = std::int64_t(matched.size());
    return answer;
}

} // namespace vell::test
