/*
 * Builds the JSON replies of a Brain service and installs them as routes on a fake one. Small
 * builders are nested into larger ones, so a space looks the same in a list, a home or another
 * reply that embeds it. A test usually calls scriptBrain() for a complete set of replies and then
 * answer() to change single routes, in that order, because the later call replaces the earlier
 * reply.
 */
#pragma once

#include "support/FakeService.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace vell::test {

inline QByteArray spaceJson(const char* id, const char* name)
{
    // Starting from a QByteArray makes each + an append; two plain character pointers cannot be
    // added. Values go in unescaped, so a quote or backslash in an id or name would break the
    // JSON.
    return QByteArray(R"({"id":")") + id + R"(","owner_user_id":"u","name":")" + name
        + R"(","slug":"s","kind":"personal","engine_profile":"obsidian","visibility":"private"})";
}

inline QByteArray spacesJson(std::initializer_list<std::pair<const char*, const char*>> spaces)
{
    QByteArray json = R"({"spaces":[)";
    bool first = true;
    for (const auto& [id, name] : spaces) {
        if (!first)
            json += ',';
        first = false;
        json += spaceJson(id, name);
    }
    return json + "]}";
}

// claimCounts and profiles are inserted as raw JSON and must be valid by themselves. The default
// claim counts add up to 4 + 6 = 10, a total that tests compare with.
inline QByteArray homeJson(const char* spaceId, int sourceCount, const char* claimCounts = R"({"fact":4,"note":6})",
    const char* profiles = R"(["gbrain","notion"])")
{
    return QByteArray(R"({"space":)") + spaceJson(spaceId, "S") + R"(,"page_count":2,"source_count":)"
        + QByteArray::number(sourceCount) + R"(,"claim_counts":)" + claimCounts
        + R"(,"source_counts":{},"pending_review_count":0,"recent_pages":[],"engine_profiles":)" + profiles + "}";
}

inline QByteArray packJson(const char* id, const char* spaceId = "s1")
{
    return QByteArray(R"({"id":")") + id + R"(","space_id":")" + spaceId
        + R"(","kind":"k","risk":"low","status":"pending","title":"Pack )" + id
        + R"(","summary":"Summary","proposals":[]})";
}

// pending_count follows from the number of ids, so the list and its count cannot disagree here. An
// empty list gives a valid reply with a count of 0.
inline QByteArray packsJson(std::initializer_list<const char*> ids, const char* spaceId = "s1")
{
    QByteArray json = R"({"review_packs":[)";
    bool first = true;
    for (const char* id : ids) {
        if (!first)
            json += ',';
        first = false;
        json += packJson(id, spaceId);
    }
    return json + R"(],"pending_count":)" + QByteArray::number(static_cast<int>(ids.size())) + "}";
}

// The default confidence is an exact binary fraction, so it is written as 0.875 without rounding.
inline QByteArray proposalJson(const char* id, const char* risk = "low", double confidence = 0.875)
{
    return QByteArray(R"({"id":")") + id + R"(","kind":"fact","risk":")" + risk
        + R"(","block_label":"human","operation":"append","content":"Likes tea","summary":"s","confidence":)"
        + QByteArray::number(confidence) + R"(,"authority":"a","status":"pending"})";
}

// Unlike in packsJson(), the pending count is passed separately, so a reply can report more
// pending proposals than it lists.
inline QByteArray proposalsJson(std::initializer_list<const char*> ids, int pending)
{
    QByteArray json = R"({"proposals":[)";
    bool first = true;
    for (const char* id : ids) {
        if (!first)
            json += ',';
        first = false;
        json += proposalJson(id);
    }
    return json + R"(],"pending_count":)" + QByteArray::number(pending) + "}";
}

inline QByteArray graphJson(const char* nodes = R"([{"id":"p1","label":"Ann","kind":"person","degree":3},)"
                                                R"({"id":"t1","label":"Tea","kind":"topic","degree":5},)"
                                                R"({"id":"item:9","label":"Notes","kind":"item","degree":1}])",
    const char* edges = R"([{"source":"p1","target":"t1","type":"cooccurrence","weight":2},)"
                        R"({"source":"p1","target":"item:9","type":"mention","weight":1}])")
{
    return QByteArray(R"({"nodes":)") + nodes + R"(,"edges":)" + edges + R"(,"stats":{"recordings":4}})";
}

inline QByteArray entityPageJson(const char* id, const char* name)
{
    return QByteArray(R"({"id":")") + id + R"(","name":")" + name
        + R"(","type":"person","mention_count":1,"sources":[],"related":[],"overview":"About )" + name
        + R"(","facts":[],"citations":[],"timeline":[],"questions":[],"actions":[],"related_explanations":[],)"
          R"("cache_status":"fresh"})";
}

inline QByteArray memberJson()
{
    return R"({"id":"m","space_id":"s1","user_id":"u2","role":"editor","status":"invited"})";
}

// Replaces whatever a route answered before with one answer.
inline void answer(FakeService& fake, const char* method, const char* path, FakeResponse response)
{
    // The response is captured by value, so the route keeps answering after the caller's object is
    // gone, and gives the same reply to each request.
    fake.on(method, QString::fromLatin1(path)).handle([response](const RecordedRequest&) { return response; });
}
inline void answer(FakeService& fake, const char* method, const char* path, int status, QByteArray json)
{
    answer(fake, method, path, FakeResponse::json(status, std::move(json)));
}

// A fake service answering a whole Brain load for space "s1".
inline void scriptBrain(FakeService& fake)
{
    // The numbers differ on purpose of telling replies apart: s1 has 7 sources and two packs, s2
    // has 9 and none. Three proposals are listed but 5 are pending, which shows whether a total
    // uses the list or the reported count.
    fake.on("GET", "/api/brain/graph").reply(200, graphJson());
    fake.on("GET", "/api/brain/spaces").reply(200, spacesJson({ { "s1", "Work" }, { "s2", "Home" } }));
    fake.on("GET", "/api/brain/spaces/s1/home").reply(200, homeJson("s1", 7));
    fake.on("GET", "/api/brain/spaces/s2/home").reply(200, homeJson("s2", 9));
    fake.on("GET", "/api/brain/spaces/s1/review-packs").reply(200, packsJson({ "k1", "k2" }));
    fake.on("GET", "/api/brain/spaces/s2/review-packs").reply(200, packsJson({}, "s2"));
    fake.on("GET", "/api/memory/proposals").reply(200, proposalsJson({ "m1", "m2", "m3" }, 5));
}

} // namespace vell::test
