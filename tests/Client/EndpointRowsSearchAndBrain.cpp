// The endpoint table's rows for search and items, and the brain.
#include "Client/BrainClient.h"
#include "Client/InboxClient.h"
#include "Client/RecordingsClient.h"
#include "EndpointRows.h"

#include <QTimeZone>

namespace vell::test::endpoint_rows {

// Lists request and reply cases for search, inbox and item calls, and for the brain's graph,
// spaces, review packs and memory proposals. The row builders run no calls themselves: they return
// lambdas that later receive an APIClient and go through recordings() for search, inbox() for
// items and brain() for the rest. A row's expected text comes from its canned reply, while its
// path and body check how the arguments were encoded. Several calls appear more than once to
// separate unset, empty and filled arguments, and the rule for these differs between calls, so it
// has to be checked per call.
std::vector<Row> searchAndItemRows()
{
    // In the first query a space becomes %20 and a plus sign %2B, because a bare plus may be read
    // as a space; "ü" becomes its two UTF-8 bytes, %C3%BC. An empty query and a limit of -1 are
    // sent as given, without clamping. Thresholds have a fixed text form as well: 1.0 keeps its
    // decimal part, 0.35 shows no rounding digits, and 0.00001 turns into 1e-05 with a two-digit
    // exponent. Another number formatter could change these paths.
    return {
        // Encoded by the client, decoded by the fake's route match: the
        // text arrives exactly as given.
        { "search", "GET", "/api/search?q=C%2B%2B%20%26%20%C3%BC%2F%3F%23&limit=20&offset=0", Content::json,
            std::nullopt, ok(R"({"results":[],"total":3})"),
            op([](APIClient& c) { return c.recordings().search(QStringLiteral("C++ & ü/?#"), 20, 0); },
                [](const SearchResponse& r) { return r.total; }),
            "3" },
        { "search", "GET", "/api/search?q=&limit=-1&offset=0", Content::json, std::nullopt,
            ok(R"({"results":[],"total":0})"),
            op([](APIClient& c) { return c.recordings().search(QString(), -1, 0); },
                [](const SearchResponse& r) { return r.total; }),
            "0" },
        { "semanticSearch", "GET", "/api/search/semantic?q=plan&limit=5&threshold=1.0", Content::json, std::nullopt,
            ok(R"({"results":[],"total":1})"),
            op([](APIClient& c) { return c.recordings().semanticSearch(QStringLiteral("plan"), 5, 1.0); },
                [](const SearchResponse& r) { return r.total; }),
            "1" },
        { "semanticSearch", "GET", "/api/search/semantic?q=plan&limit=5&threshold=0.35", Content::json, std::nullopt,
            ok(R"({"results":[],"total":1})"),
            op([](APIClient& c) { return c.recordings().semanticSearch(QStringLiteral("plan"), 5, 0.35); },
                [](const SearchResponse& r) { return r.total; }),
            "1" },
        { "semanticSearch", "GET", "/api/search/semantic?q=plan&limit=5&threshold=1e-05", Content::json, std::nullopt,
            ok(R"({"results":[],"total":1})"),
            op([](APIClient& c) { return c.recordings().semanticSearch(QStringLiteral("plan"), 5, 0.00001); },
                [](const SearchResponse& r) { return r.total; }),
            "1" },
        { "fullTextSearch", "GET", "/api/search/fts?q=%22quoted%22&limit=10&offset=30", Content::json, std::nullopt,
            ok(R"({"results":[],"total":2})"),
            op([](APIClient& c) { return c.recordings().fullTextSearch(QStringLiteral("\"quoted\""), 10, 30); },
                [](const SearchResponse& r) { return r.total; }),
            "2" },
        { "searchAll", "GET", "/api/search/all?q=plan&limit=20", Content::json, std::nullopt,
            ok(R"({"results":[{"source_kind":"item","parent_id":"i1","chunk_id":"k","kind":"note","snippet":"plan",)"
               R"("score":0.9}],"total":4})"),
            op([](APIClient& c) { return c.recordings().searchAll(QStringLiteral("plan"), 20); },
                [](const UnifiedSearchResponse& r) { return r.results.at(0).parentId; }),
            "i1" },
        { "listInbox", "GET", "/api/inbox?limit=50", Content::json, std::nullopt,
            ok(R"({"rows":[],"next_cursor":"n2","has_more":true})"),
            op(
                [](APIClient& c) {
                    // Four unset optionals vanish from the query and just the limit remains. The
                    // cursor in the result is optional too, so value_or turns a missing one into
                    // empty text, which would then fail against "n2" without reading an empty
                    // optional.
                    return c.inbox().listInbox(std::nullopt, std::nullopt, std::nullopt, 50, std::nullopt);
                },
                [](const InboxResponse& r) { return r.nextCursor.value_or(""); }),
            "n2" },
        { "listInbox", "GET", "/api/inbox?limit=50&source_kind=item&status=needs_attention&folder_id=&cursor=n2",
            Content::json, std::nullopt, ok(R"({"rows":[],"has_more":false})"),
            op(
                [](APIClient& c) {
                    // The limit leads the query although it is the fourth argument. The enumerator
                    // needsAttention is written in snake case, and the null QString is kept as
                    // "folder_id=", unlike the unset folder in the row above. This reply has no
                    // next_cursor, so decoding must accept its absence. The bool result is
                    // compared as the word "false".
                    return c.inbox().listInbox(
                        InboxSourceKind::item, InboxStatusFilter::needsAttention, QString(), 50, QStringLiteral("n2"));
                },
                [](const InboxResponse& r) { return r.hasMore; }),
            "false" },
        { "createItem", "POST", "/api/items", Content::json, R"({"source":"paste","kind":"note"})", ok(kItem),
            op(
                [](APIClient& c) {
                    // Source and kind are plain arguments and are sent; the four unset optionals
                    // add no keys. The same kItem reply serves several rows, which read different
                    // fields from it: id here, status and kind further down. Changing that
                    // constant affects all of them.
                    return c.inbox().createItem(QStringLiteral("paste"), QStringLiteral("note"), std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt);
                },
                [](const Item& r) { return r.id; }),
            "i1" },
        { "createItem", "POST", "/api/items", Content::json,
            R"({"source":"url","kind":"article","title":"","url":"https://x.example","folder_id":"f1"})", ok(kItem),
            op(
                [](APIClient& c) {
                    // The title is a null QString and goes out as "title":"", whereas the unset
                    // argument after it has no key. Both forms in one call show that emptiness
                    // alone does not remove a field.
                    return c.inbox().createItem(QStringLiteral("url"), QStringLiteral("article"), QString(),
                        std::nullopt, QStringLiteral("https://x.example"), QStringLiteral("f1"));
                },
                [](const Item& r) { return r.status; }),
            "ready" },
        { "listItems", "GET", "/api/items?limit=25&offset=0&kind=note", Content::json, std::nullopt,
            ok(R"({"items":[],"total":5})"),
            op(
                [](APIClient& c) {
                    // Paging comes first in the query and the filter after it, the reverse of the
                    // argument order. The total of 5 stands beside an empty items list, so it has
                    // to be read from the reply and cannot be the number of items returned.
                    return c.inbox().listItems(std::nullopt, QStringLiteral("note"), std::nullopt, 25, 0);
                },
                [](const ItemListResponse& r) { return r.total; }),
            "5" },
        { "getItem", "GET", "/api/items/i1", Content::json, std::nullopt, ok(kItem),
            op([](APIClient& c) { return c.inbox().getItem(QStringLiteral("i1")); },
                [](const Item& r) { return r.kind; }),
            "note" },
        { "uploadItem", "POST", "/api/items/upload", Content::multipart,
            "--{B}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"notes.MD\"\r\n"
            "Content-Type: text/markdown\r\n\r\n# hi\r\n"
            "--{B}\r\nContent-Disposition: form-data; name=\"folder_id\"\r\n\r\nf1\r\n--{B}--\r\n",
            FakeResponse::json(202, R"({"status":"processing","recording_id":"r7"})"),
            op(
                [](APIClient& c) {
                    // The upper-case extension in "notes.MD" must still lead to text/markdown, so
                    // the lookup has to ignore case, while the file name itself keeps its
                    // spelling. The empty last argument adds no part to the form, in contrast to
                    // createItem, where an empty title is sent. The file part comes before
                    // folder_id.
                    return c.inbox().uploadItem(
                        fixtureFile(QStringLiteral("notes.MD"), "# hi"), QStringLiteral("f1"), QString());
                },
                [](const ItemUploadOutcome& r) {
                    // An upload can have more than one kind of outcome. The 202 reply with a
                    // recording_id must decode to the recording one; if it does not, the fallback
                    // text is compared with "r7" and the mismatch names the problem. Both branches
                    // are std::string, as the conditional needs one common type.
                    return r.recordingValue() ? r.recordingValue()->recordingId : std::string("not a recording");
                }),
            "r7" },
        { "deleteItem", "DELETE", "/api/items/i1", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.inbox().deleteItem(QStringLiteral("i1")); }), "" },
        { "getItemSummaryAudio", "GET", "/api/items/i1/summary/audio", Content::json, std::nullopt, ok(kSummaryAudio),
            op([](APIClient& c) { return c.inbox().getItemSummaryAudio(QStringLiteral("i1")); },
                [](const SummaryAudioState& r) { return r.status; }),
            "ready" },
        { "generateItemSummaryAudio", "POST", "/api/items/i1/summary/audio", Content::json, std::nullopt,
            ok(kSummaryAudio),
            op([](APIClient& c) { return c.inbox().generateItemSummaryAudio(QStringLiteral("i1")); },
                [](const SummaryAudioState& r) { return r.progressPercent; }),
            "100" },
        { "downloadItemSummaryAudio", "GET", "/api/items/i1/summary/audio/file", Content::json, std::nullopt,
            FakeResponse::text(200, ""),
            op([](APIClient& c) { return c.inbox().downloadItemSummaryAudio(QStringLiteral("i1")); },
                [](const QByteArray& r) { return std::int64_t(r.size()); }),
            "0" },
    };
}

// The shared kSpace, kPage, kPack and kProposal texts are complete JSON objects. They can serve as
// a whole reply or be placed inside a larger one, and the surrounding text must then supply the
// outer brackets and commas. Putting a closing brace after one of them, as for an open fragment,
// would be right only where it ends the outer object.
std::vector<Row> brainRows()
{
    // For the graph an empty focus is left out of the query, unlike the empty folder_id of
    // listInbox, and include_sources is written for false as well as true. The stats are looked up
    // by key and the lists by index with at(), which throws on a missing entry, so a reply without
    // the expected content fails there and does not yield a default.
    return {
        { "getBrain", "GET", "/api/brain", Content::json, std::nullopt,
            ok(R"({"memory_sections":[],"entity_pages":[],"entity_count":7})"),
            op([](APIClient& c) { return c.brain().getBrain(); },
                [](const BrainProjection& r) { return r.entityCount; }),
            "7" },
        { "getBrainGraph", "GET", "/api/brain/graph?include_sources=true&limit=200", Content::json, std::nullopt,
            ok(R"({"nodes":[],"edges":[],"stats":{"nodes":0}})"),
            op([](APIClient& c) { return c.brain().getBrainGraph(QString(), true, 200); },
                [](const BrainGraph& r) { return r.stats.at("nodes"); }),
            "0" },
        { "getBrainGraph", "GET", "/api/brain/graph?include_sources=false&limit=50&focus=Ann", Content::json,
            std::nullopt, ok(R"({"nodes":[],"edges":[],"stats":{"nodes":3}})"),
            op([](APIClient& c) { return c.brain().getBrainGraph(QStringLiteral("Ann"), false, 50); },
                [](const BrainGraph& r) { return r.stats.at("nodes"); }),
            "3" },
        { "getEntityPage", "GET", "/api/entities/e1/page", Content::json, std::nullopt,
            ok(R"({"id":"e1","name":"Ann","type":"person","mention_count":4,"sources":[],"related":[],)"
               R"("overview":"o","facts":[],"citations":[],"timeline":[],"questions":[],"actions":[],)"
               R"("related_explanations":[],"cache_status":"fresh"})"),
            op([](APIClient& c) { return c.brain().getEntityPage(QStringLiteral("e1")); },
                [](const EntityPage& r) { return r.mentionCount; }),
            "4" },
        { "listBrainSpaces", "GET", "/api/brain/spaces", Content::json, std::nullopt,
            ok(R"({"spaces":[)" + kSpace + "]}"),
            op([](APIClient& c) { return c.brain().listBrainSpaces(); },
                [](const BrainSpacesResponse& r) { return r.spaces.at(0).name; }),
            "Team" },
        { "createBrainSpace", "POST", "/api/brain/spaces", Content::json, R"({"name":"Team"})", ok(kSpace),
            op(
                [](APIClient& c) {
                    // Only the name is filled in, and the expected body holds nothing else. Fields
                    // of the request that stay unset must therefore not appear as null or as empty
                    // text.
                    BrainSpaceCreateRequest space;
                    space.name = "Team";
                    return c.brain().createBrainSpace(space);
                },
                [](const BrainSpace& r) { return r.slug; }),
            "team" },
        { "addBrainSpaceMember", "POST", "/api/brain/spaces/s1/members", Content::json,
            R"({"email":"b@c.example","role":"viewer"})",
            ok(R"({"id":"m1","space_id":"s1","user_id":"u2","role":"viewer","status":"invited"})"),
            op(
                [](APIClient& c) {
                    // The space id belongs to the path, while the address and role form the body.
                    // The status "invited" comes from the reply and is not something the caller
                    // passes.
                    return c.brain().addBrainSpaceMember(
                        QStringLiteral("s1"), QStringLiteral("b@c.example"), QStringLiteral("viewer"));
                },
                [](const BrainSpaceMember& r) { return r.status; }),
            "invited" },
        { "getBrainSpaceHome", "GET", "/api/brain/spaces/s1/home", Content::json, std::nullopt,
            ok(R"({"space":)" + kSpace
                + R"(,"page_count":2,"source_count":1,"claim_counts":{},"source_counts":{},"pending_review_count":0,)"
                  R"("recent_pages":[],"engine_profiles":["default"]})"),
            op([](APIClient& c) { return c.brain().getBrainSpaceHome(QStringLiteral("s1")); },
                [](const BrainSpaceHome& r) { return r.pageCount; }),
            "2" },
        { "listBrainSpacePages", "GET", "/api/brain/spaces/s1/pages", Content::json, std::nullopt,
            ok(R"({"pages":[)" + kPage + "]}"),
            op([](APIClient& c) { return c.brain().listBrainSpacePages(QStringLiteral("s1")); },
                [](const BrainPagesResponse& r) { return r.pages.at(0).title; }),
            "Plan" },
        { "createBrainSpacePage", "POST", "/api/brain/spaces/s1/pages", Content::json,
            R"({"title":"Plan","claims":[]})", ok(kPage),
            op(
                [](APIClient& c) {
                    // The claims list is never touched here, yet the body contains "claims":[]. An
                    // empty list in this request is sent and not treated as unset, so dropping
                    // empty arrays during serialization would break this row. The version is an
                    // integer in the result and is compared as "3".
                    BrainSpacePageCreateRequest page;
                    page.title = "Plan";
                    return c.brain().createBrainSpacePage(QStringLiteral("s1"), page);
                },
                [](const BrainPage& r) { return r.version; }),
            "3" },
        { "listBrainReviewPacks", "GET", "/api/brain/spaces/s1/review-packs?status=pending", Content::json,
            std::nullopt, ok(R"({"review_packs":[],"pending_count":2})"),
            op(
                [](APIClient& c) {
                    // Three rows cover the status filter: "pending" gives "?status=pending",
                    // std::nullopt gives no query, and QString() gives "?status=". The last two
                    // must stay distinct. The pending count of 2 comes with an empty pack list, so
                    // it is a field of its own and not the list's length.
                    return c.brain().listBrainReviewPacks(QStringLiteral("s1"), QStringLiteral("pending"));
                },
                [](const BrainReviewPacksResponse& r) { return r.pendingCount; }),
            "2" },
        { "listBrainReviewPacks", "GET", "/api/brain/spaces/s1/review-packs", Content::json, std::nullopt,
            ok(R"({"review_packs":[],"pending_count":0})"),
            op([](APIClient& c) { return c.brain().listBrainReviewPacks(QStringLiteral("s1"), std::nullopt); },
                [](const BrainReviewPacksResponse& r) { return r.pendingCount; }),
            "0" },
        { "listBrainReviewPacks", "GET", "/api/brain/spaces/s1/review-packs?status=", Content::json, std::nullopt,
            ok(R"({"review_packs":[],"pending_count":0})"),
            op([](APIClient& c) { return c.brain().listBrainReviewPacks(QStringLiteral("s1"), QString()); },
                [](const BrainReviewPacksResponse& r) { return r.pendingCount; }),
            "0" },
        { "acceptBrainReviewPack", "POST", "/api/brain/spaces/s1/review-packs/k1/accept", Content::json, std::nullopt,
            ok(kPack),
            op([](APIClient& c) { return c.brain().acceptBrainReviewPack(QStringLiteral("s1"), QStringLiteral("k1")); },
                [](const BrainReviewPack& r) { return r.status; }),
            "accepted" },
        { "rejectBrainReviewPack", "POST", "/api/brain/spaces/s1/review-packs/k1/reject", Content::json,
            R"({"reason":null})", ok(kPack),
            op(
                [](APIClient& c) {
                    // An unset reason is written as an explicit null here, whereas
                    // rejectMemoryProposal leaves the key out and sends {}. The two calls look
                    // alike but cannot share one rule for the body. Accepting a pack, by contrast,
                    // sends no body at all.
                    return c.brain().rejectBrainReviewPack(QStringLiteral("s1"), QStringLiteral("k1"), std::nullopt);
                },
                [](const BrainReviewPack& r) { return r.id; }),
            "k1" },
        { "rejectBrainReviewPack", "POST", "/api/brain/spaces/s1/review-packs/k1/reject", Content::json,
            R"({"reason":"dup"})", ok(kPack),
            op(
                [](APIClient& c) {
                    // A given reason replaces the null. The reply is the same kPack used for
                    // accepting, whose status reads "accepted", so the reject rows compare the id;
                    // comparing the status would say nothing about the rejection.
                    return c.brain().rejectBrainReviewPack(
                        QStringLiteral("s1"), QStringLiteral("k1"), QStringLiteral("dup"));
                },
                [](const BrainReviewPack& r) { return r.id; }),
            "k1" },
        { "matchBrainSpace", "POST", "/api/brain/spaces/s1/match", Content::json, R"({"other_space_id":"s2"})",
            ok(kPack),
            op(
                [](APIClient& c) {
                    // The two spaces travel differently: "s1" is part of the path and "s2" goes
                    // into the body as other_space_id. Swapping them would still form a valid
                    // request, and the exact path and body expected here reveal it. The reply is a
                    // review pack, so the result is read through that type.
                    BrainSpaceMatchRequest match;
                    match.otherSpaceId = "s2";
                    return c.brain().matchBrainSpace(QStringLiteral("s1"), match);
                },
                [](const BrainReviewPack& r) { return r.kind; }),
            "merge" },
        { "getBrainSpaceContext", "POST", "/api/brain/spaces/s1/context", Content::json,
            R"({"task":"Brief me","limit":80})", ok(R"({"space":)" + kSpace + R"(,"markdown":"ctx","claim_count":9})"),
            op(
                [](APIClient& c) {
                    // Both fields are set and both are sent, the limit as a number. The reply is
                    // joined from pieces around kSpace: the text before it opens the outer object,
                    // and the text after it starts with a comma and closes that object.
                    BrainSpaceContextRequest context;
                    context.task = "Brief me";
                    context.limit = 80;
                    return c.brain().getBrainSpaceContext(QStringLiteral("s1"), context);
                },
                [](const BrainContextResponse& r) { return r.claimCount; }),
            "9" },
        { "getBrainSpaceContext", "POST", "/api/brain/spaces/s1/context", Content::json, "{}",
            ok(R"({"space":)" + kSpace + R"(,"markdown":"","claim_count":0})"),
            op(
                [](APIClient& c) {
                    // A request with nothing set produces {}. The client adds no default limit of
                    // its own, so the choice is left to the server, and a default written into the
                    // struct would show up here as an extra key. In the export row that follows,
                    // an empty profile is kept as "?profile=", which again differs from the
                    // graph's empty focus.
                    return c.brain().getBrainSpaceContext(QStringLiteral("s1"), BrainSpaceContextRequest {});
                },
                [](const BrainContextResponse& r) { return r.claimCount; }),
            "0" },
        { "exportBrainSpace", "GET", "/api/brain/spaces/s1/export?profile=", Content::json, std::nullopt,
            ok(R"({"space":)" + kSpace + R"(,"profile":"","files":[{"path":"a.md","markdown":"# A"}]})"),
            op([](APIClient& c) { return c.brain().exportBrainSpace(QStringLiteral("s1"), QString()); },
                [](const BrainExportResponse& r) { return r.files.at(0).path; }),
            "a.md" },
        { "listMemoryProposals", "GET", "/api/memory/proposals?limit=50&status=pending", Content::json, std::nullopt,
            ok(R"({"proposals":[)" + kProposal + R"(],"pending_count":1})"),
            op([](APIClient& c) { return c.brain().listMemoryProposals(QStringLiteral("pending"), 50); },
                [](const MemoryProposalList& r) { return r.proposals.at(0).id; }),
            "mp1" },
        { "listMemoryProposals", "GET", "/api/memory/proposals?limit=10", Content::json, std::nullopt,
            ok(R"({"proposals":[],"pending_count":0})"),
            op([](APIClient& c) { return c.brain().listMemoryProposals(std::nullopt, 10); },
                [](const MemoryProposalList& r) { return r.pendingCount; }),
            "0" },
        { "acceptMemoryProposal", "POST", "/api/memory/proposals/mp1/accept", Content::json, std::nullopt,
            ok(kProposal),
            op([](APIClient& c) { return c.brain().acceptMemoryProposal(QStringLiteral("mp1")); },
                [](const MemoryProposal& r) { return r.status; }),
            "accepted" },
        { "rejectMemoryProposal", "POST", "/api/memory/proposals/mp1/reject", Content::json, "{}", ok(kProposal),
            op([](APIClient& c) { return c.brain().rejectMemoryProposal(QStringLiteral("mp1"), std::nullopt); },
                [](const MemoryProposal& r) { return r.id; }),
            "mp1" },
        { "rejectMemoryProposal", "POST", "/api/memory/proposals/mp1/reject", Content::json, R"({"reason":"wrong"})",
            ok(kProposal),
            op(
                [](APIClient& c) {
                    // With a reason the body has one key; without one, in the row above, it is {}
                    // and not null. The kProposal reply is shared with the accept row, where its
                    // status reads "accepted", so the reject rows check the id instead. In the
                    // list rows further up, the limit precedes the status in the query although
                    // the status is the first argument, and an unset status is dropped.
                    return c.brain().rejectMemoryProposal(QStringLiteral("mp1"), QStringLiteral("wrong"));
                },
                [](const MemoryProposal& r) { return r.id; }),
            "mp1" },
    };
}

} // namespace vell::test::endpoint_rows
