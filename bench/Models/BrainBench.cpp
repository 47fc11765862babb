// Decoding the knowledge graph (2,000 nodes, 10,000 edges, with overview) and
// a large entity page through their records, beside a bare simdjson parse of
// the same bytes in the same iterations. The ratio is what the field tables,
// the strict accessors and the records' own strings cost on top of parsing.
#include "Models/BrainGraph.h"
#include "Models/EntityPage.h"
#include "support/DecodeAgainstParse.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <simdjson.h>
#include <string>

namespace {

// Builds two JSON documents by plain string concatenation and hands each, with the record type it
// decodes into, to a shared helper that does the measuring. Every value comes from loop indices
// and fixed text, so the same sizes give the same bytes on each run. Nothing is escaped on the
// way, so inserted text must hold no quotes or backslashes. The entity page takes its citation
// lists from a small helper, while the graph is written in one pass.
const char* const kKinds[] = { "person", "topic", "project", "organization", "recording", "item" };

// Numbers run on from `first`, so citationIds(5, 3) gives ["c5","c6","c7"]; a count of 0 gives an
// empty array.
std::string citationIds(int first, int count)
{
    std::string out = "[";
    for (int i = 0; i < count; ++i)
        out += (i > 0 ? ",\"c" : "\"c") + std::to_string(first + i) + '"';
    return out + ']';
}

// `nodes` must be above zero when there are edges, since the edge endpoints are taken modulo it.
std::string graphJson(int nodes, int edges)
{
    std::string out = R"({"nodes":[)";
    for (int i = 0; i < nodes; ++i) {
        if (i > 0)
            out += ',';
        // The 6 must stay equal to the length of kKinds, or the index runs past the array. Every
        // node gets the same degree, the average in whole numbers: 10000 * 2 / 2000 = 10.
        out += R"({"id":"node-)" + std::to_string(i) + R"(","label":"Entity number )" + std::to_string(i)
            + R"(","kind":")" + kKinds[i % 6] + R"(","degree":)" + std::to_string(edges * 2 / nodes) + '}';
    }
    out += R"(],"edges":[)";
    for (int i = 0; i < edges; ++i) {
        if (i > 0)
            out += ',';
        // The modulo keeps both ends among the nodes written above. With 2000 nodes, edge 13 runs
        // from node-13 to node-92 as a cooccurrence of weight 0.5 (13 % 9 = 4), and the same pair
        // of ends comes back every 2000 edges.
        out += R"({"source":"node-)" + std::to_string(i % nodes) + R"(","target":"node-)"
            + std::to_string((i * 7 + 1) % nodes) + R"(","type":")" + (i % 3 == 0 ? "mention" : "cooccurrence")
            + R"(","weight":)" + std::to_string(0.1 + (i % 9) / 10.0) + '}';
    }
    // These totals are fixed text and don't follow the arguments: 2000 entities matches only a
    // graph of 2000 nodes. The overview object opened here stays open until the last append.
    out += R"(],"stats":{"recordings":120,"items":340,"entities":2000},"overview":{)"
           R"("recordings":{"total":120,"summarized":118,"organized":100,"unorganized":20},)"
           R"("materials":{"total":340,"summarized":300,"organized":280,"unorganized":60},)"
           R"("pending_review_count":12,"top_entities":[)";
    for (int i = 0; i < 20; ++i) {
        if (i > 0)
            out += ',';
        out += R"({"id":"node-)" + std::to_string(i) + R"(","name":"Entity )" + std::to_string(i)
            + R"(","type":"person","source_count":40,"recording_count":25,"material_count":15})";
    }
    out += R"(],"recent_sources":[)";
    for (int i = 0; i < 20; ++i) {
        if (i > 0)
            out += ',';
        out += R"({"id":"src-)" + std::to_string(i) + R"(","source_kind":"recording","source_id":"rec-)"
            + std::to_string(i) + R"(","title":"Weekly sync","entity_count":9,"organized_at":"2025-01-31T09:30:00Z"})";
    }
    // The two braces close the overview and then the root object.
    out += R"(],"llm_requests":4200}})";
    return out;
}

std::string entityPageJson(int entries)
{
    const std::string text = "Discussed the release plan and agreed to ship after the last review on Thursday.";
    std::string out
        = R"({"id":"node-1","name":"Ann Example","type":"person","mention_count":)" + std::to_string(entries * 3);
    // Appends one named array to the still open root object, calling `element` for each index. The
    // key is written with a comma before it, so a member must already precede it; zero entries
    // leave an empty array.
    const auto list = [&](const char* key, auto element) {
        out += ",\"";
        out += key;
        out += "\":[";
        for (int i = 0; i < entries; ++i) {
            // Appended piece by piece: g++ 12 at -O3 warns falsely about
            // "," + a temporary string.
            if (i > 0)
                out += ',';
            out += element(i);
        }
        out += ']';
    };
    list("sources", [&](int i) {
        return R"({"source_kind":"recording","source_id":"rec-)" + std::to_string(i)
            + R"(","title":"Weekly sync","context":")" + text + R"(","occurred_at":"2025-01-31T09:30:00Z"})";
    });
    list("related", [&](int i) {
        return R"({"id":"node-)" + std::to_string(i) + R"(","name":"Colleague","type":"person","shared":)"
            + std::to_string(i % 17) + '}';
    });
    out += R"(,"overview":")" + text + text + '"';
    list("facts", [&](int i) {
        return R"({"id":"f)" + std::to_string(i) + R"(","text":")" + text + R"(","citation_ids":)" + citationIds(i, 3)
            + '}';
    });
    list("citations", [&](int i) {
        return R"({"id":"c)" + std::to_string(i) + R"(","source_kind":"item","source_id":"item-)" + std::to_string(i)
            + R"(","title":"Notes","context":")" + text + R"("})";
    });
    list("timeline", [&](int i) {
        return R"({"id":"t)" + std::to_string(i) + R"(","title":"Review","description":")" + text
            + R"(","occurred_at":"2025-01-31","citation_ids":)" + citationIds(i, 2) + '}';
    });
    list("questions", [&](int i) {
        return R"({"id":"q)" + std::to_string(i) + R"(","text":")" + text + R"(","citation_ids":)" + citationIds(i, 1)
            + '}';
    });
    list("actions", [&](int i) {
        return R"({"id":"a)" + std::to_string(i) + R"(","text":")" + text
            + R"(","owner":"Ann","due_date":"2025-02-07","status":"open","citation_ids":)" + citationIds(i, 1) + '}';
    });
    list("related_explanations", [&](int i) {
        return R"({"id":"node-)" + std::to_string(i)
            + R"(","name":"Colleague","type":"person","shared":3,"explanation":")" + text + R"(","citation_ids":)"
            + citationIds(i, 2) + '}';
    });
    // Closes the root object, so any new list has to be added before this.
    out += R"(,"cache_status":"fresh"})";
    return out;
}

void BM_BrainGraph2000Nodes10000Edges(benchmark::State& state)
{
    // The document is built as an argument, before the helper starts, so its cost stays out of the
    // helper's loop.
    vell::bench::decodeAgainstBareParse<vell::BrainGraph>(state, graphJson(2000, 10000));
}
BENCHMARK(BM_BrainGraph2000Nodes10000Edges)->Unit(benchmark::kMillisecond);

void BM_EntityPage2000Entries(benchmark::State& state)
{
    // Eight lists of 2000 entries make 16,000 objects, seven of the lists repeating the same
    // sentence in each entry.
    vell::bench::decodeAgainstBareParse<vell::EntityPage>(state, entityPageJson(2000));
}
BENCHMARK(BM_EntityPage2000Entries)->Unit(benchmark::kMillisecond);

} // namespace
