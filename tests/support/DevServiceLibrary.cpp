// The library's routes of the development service: a recording's detail,
// rename and folder moves, folders, restore, exports, share links, summary
// generation (queued, running on the next look, done on the one after),
// summary audio (made at once: a short tone) and search over the titles and
// summaries of the recordings not in the trash.
#include "Client/RequestBodies.h"
#include "Models/Folder.h"
#include "Models/RecordingDetail.h"
#include "Models/RecordingShareLink.h"
#include "Models/RematchSpeakersResponse.h"
#include "Models/SearchResponse.h"
#include "Models/UnifiedSearchResponse.h"
#include "support/DevServiceShared.h"
#include "support/ToneWav.h"

#include <QTimer>
#include <QUrlQuery>
#include <variant>

namespace vell::test {

using namespace devservice;

namespace {

// The fields a rename or a move sends.
struct RecordingPatch {
    // Stays empty when no title was sent, and the PATCH handler then leaves the recording's title
    // as it is.
    std::optional<std::string> title;
    // An empty value alone does not say whether the key was sent, so the PATCH handler also looks
    // for the key in the raw body.
    std::optional<std::string> folderId;

    static auto jsonFields()
    {
        using P = RecordingPatch;
        return std::tuple { json::optional("title", &P::title), json::optional("folder_id", &P::folderId) };
    }
};

// The summary the development service writes for a recording.
Summary madeSummary(const Recording& recording)
{
    // An untitled recording is called "Recording" here, so the sentences below still read whole.
    // The title is baked into the text: a summary stored under "Standup" keeps that word after a
    // rename, and a search for it still finds the recording through its summary.
    const std::string title = recording.title.value_or("Recording");
    Summary summary;
    summary.summary = "A short summary of \"" + title + "\".";
    summary.keyPoints = std::vector<std::string> { "The main point of " + title + "." };
    summary.topics = std::vector<std::string> { title };
    return summary;
}

// The transcript the development service has for a recording it did not
// record: two speakers talking about its title.
std::vector<Segment> madeTranscript(const Recording& recording)
{
    // A different fallback from the summary's, because the title lands in the middle of the
    // greeting that replaces the first line below.
    const std::string title = recording.title.value_or("this recording");
    const char* lines[][2] = {
        { "Speaker 1", "Thanks for joining, let's start with the plan." },
        { "Speaker 2", "Sure. I went through the notes from last week." },
        { "Speaker 1", "Good. The main thing today is the schedule." },
        { "Speaker 2", "Then I will send the summary to everyone after the call." },
    };
    std::vector<Segment> segments;
    // Running clock in milliseconds. Each segment starts where the one before ended: 0 to 4200,
    // 4200 to 8400, 8400 to 12600 and 12600 to 16800.
    std::int64_t start = 0;
    for (const auto& line : lines) {
        Segment segment;
        // The list's size before the push gives the number, so ids count from 1: "r1-1", "r1-2"
        // and so on. Saved transcripts number their segments the same way.
        segment.id = recording.id + "-" + std::to_string(segments.size() + 1);
        segment.speaker = line[0];
        segment.rawLabel = line[0];
        segment.content = line[1];
        segment.startMs = start;
        start += 4200;
        segment.endMs = start;
        segment.confidence = 0.93;
        segments.push_back(std::move(segment));
    }
    // front() needs a list that is not empty, which the four fixed lines guarantee.
    segments.front().content = "Thanks for joining " + title + ", let's start with the plan.";
    return segments;
}

// A search hit: where in the recording `needle` was found, and the text.
struct TextMatch {
    // The value is more than a label: the search routes append it to the recording id to form the
    // hit's id, and compare it with "title" to pick the score.
    std::string where; // "title" or "summary"
    std::string text;
};

// Gives at most one match for a recording. The title is tried first, so a needle found in both the
// title and the summary counts once, as a title match.
std::optional<TextMatch> findIn(
    const Recording& recording, const std::optional<Summary>& summary, const QString& needle)
{
    // A missing text is no match rather than an empty one.
    const auto contains = [&needle](const std::optional<std::string>& text) {
        return text && QString::fromStdString(*text).contains(needle, Qt::CaseInsensitive);
    };
    if (contains(recording.title))
        return TextMatch { "title", *recording.title };
    // Two things may be missing here, the summary itself and the text inside it; the lambda covers
    // the second.
    if (summary && contains(summary->summary))
        return TextMatch { "summary", *summary->summary };
    return std::nullopt;
}

} // namespace

// Kept apart from the accounts and keyed by recording id alone, so ids have to be unique across
// accounts. The route lambdas reach it through m_library at the time of the request, which is how
// a POST changes what later GETs answer.
struct DevService::LibraryState {
    std::map<std::string, std::vector<Segment>> transcripts; // by recording id, once saved or first read
    std::map<std::string, SummaryAudioState> summaryAudio; // by recording id
    std::map<std::string, SummaryGenerationState> summaryJobs; // by recording id
    std::map<std::string, Summary> summaries; // by recording id, once generated
    // Made once with the state and sent for every recording that has summary audio.
    QByteArray tone = toneWav(1.0, 0.18);
};

// Builds the state, then registers one wildcard route per HTTP verb and tells the sub-paths apart
// inside it. Two lambdas do the shared work: `target` finds the recording and `detailOf` composes
// its detail.
void DevService::installLibraryRoutes()
{
    // Calling this again would start over with empty maps.
    m_library = std::make_shared<LibraryState>();
    const QString prefix = QStringLiteral("/api/recordings/");
    // The recording the path names, and what follows its id ("", "/share").
    auto target = [this, prefix](const RecordedRequest& request, QString& rest) -> Recording* {
        // No account and no such recording both end as null, so the recording routes below answer
        // 404 in either case, while the search routes tell them apart with a 401.
        Account* account = bearerAccount(request);
        if (!account)
            return nullptr;
        // Cutting by length is enough because the route has already matched the prefix. For
        // "/api/recordings/r1/summary/audio" the id is "r1" and `rest` is "/summary/audio": only
        // the first slash splits.
        const QString path = QUrl::fromPercentEncoding(request.path).mid(prefix.size());
        const qsizetype slash = path.indexOf(u'/');
        const std::string id = (slash < 0 ? path : path.left(slash)).toStdString();
        rest = slash < 0 ? QString() : path.mid(slash);
        // Only the caller's own recordings are searched, so another account's id is not found.
        // Recordings in the trash are found too, which restoring them depends on.
        for (Recording& recording : account->recordings) {
            // The pointer leads into the account's own vector: writes through it stick, but it
            // must not be kept past the request, since adding or erasing a recording can move the
            // elements.
            if (recording.id == id)
                return &recording;
        }
        return nullptr;
    };
    auto detailOf = [this](const Recording& recording) {
        // The round trip through JSON carries the shared fields over without naming them one by
        // one.
        auto detail = json::decode<RecordingDetail>(json::encode(recording));
        // A stored transcript wins whatever the status. Without one, only a ready recording gets
        // the made transcript, and it is not stored here, so it follows a later rename.
        if (const auto transcript = m_library->transcripts.find(recording.id);
            transcript != m_library->transcripts.end())
            detail.segments = transcript->second;
        else if (recording.status == RecordingStatus::ready)
            detail.segments = madeTranscript(recording);
        // Each look at a generation job moves it one step on.
        if (auto job = m_library->summaryJobs.find(recording.id); job != m_library->summaryJobs.end()) {
            // A reference, so the step taken below stays in the map for the next look.
            SummaryGenerationState& state = job->second;
            const Timestamp now = timestampOf(QDateTime::currentDateTimeUtc());
            // The else-if allows one step per call. After the POST has queued a job, the first
            // look reports running at 50 percent, the second succeeded at 100, and later looks
            // change nothing. Every route that calls detailOf counts as a look, not just the one
            // that polls the job.
            if (state.status == "queued") {
                state.status = "running";
                state.stage = "summarizing";
                state.progressPercent = 50;
                state.message = "Writing the summary";
                state.startedAt = now;
            } else if (state.status == "running") {
                state.status = "succeeded";
                state.stage = "completed";
                state.progressPercent = 100;
                state.message = "Summary ready";
                state.completedAt = now;
                // Stored before the lookup further down, so the look that finishes the job already
                // carries the summary.
                m_library->summaries[recording.id] = madeSummary(recording);
            }
            // Copied after the step, so a detail shows the state the look led to and a freshly
            // queued job appears as running.
            detail.summaryGeneration = state;
        }
        if (const auto made = m_library->summaries.find(recording.id); made != m_library->summaries.end())
            detail.summary = made->second;
        // Runs after the written summary was filled in and takes its place in the reply. The
        // stored summary is left alone, and search goes on matching that one.
        if (const auto audio = m_library->summaryAudio.find(recording.id); audio != m_library->summaryAudio.end()) {
            Summary summary;
            summary.summary = "A short spoken summary of this recording.";
            detail.summary = summary;
            detail.summaryAudio = audio->second;
        }
        return detail;
    };

    // The folder routes are the main window's (DevServiceMainWindow.cpp).
    m_http.on("GET", prefix + QStringLiteral("*")).handle([this, target, detailOf](const RecordedRequest& request) {
        QString rest;
        Recording* recording = target(request, rest);
        if (!recording)
            return detail(404, "Recording not found");
        if (rest.isEmpty())
            return reply(200, detailOf(*recording));
        // "srt" gives a single one-second cue and "markdown" a heading; another format, or none,
        // falls through to plain text. The title "Standup" becomes "# Standup" in markdown.
        if (rest == QLatin1String("/export")) {
            const QString format
                = QUrlQuery(QString::fromUtf8(request.rawQuery())).queryItemValue(QStringLiteral("format"));
            const QString title = QString::fromStdString(recording->title.value_or("Recording"));
            const QString text = format == QLatin1String("srt")
                ? QStringLiteral("1\n00:00:00,000 --> 00:00:01,000\n%1\n").arg(title)
                : (format == QLatin1String("markdown") ? QStringLiteral("# %1\n") : QStringLiteral("%1\n")).arg(title);
            return FakeResponse::text(200, text.toUtf8(), "text/plain; charset=utf-8");
        }
        if (rest == QLatin1String("/transcript"))
            return reply(200, detailOf(*recording).segments);
        if (rest == QLatin1String("/summary")) {
            // Goes through detailOf, so asking for the summary also moves a waiting job on.
            const RecordingDetail current = detailOf(*recording);
            if (current.summary)
                return reply(200, *current.summary);
            // The fallback is made for this reply and not stored, so neither the detail nor search
            // knows of it. It is also what a ready recording answers while its job is still
            // running and it has no summary audio.
            return recording->status == RecordingStatus::ready ? reply(200, madeSummary(*recording))
                                                               : detail(404, "No summary yet");
        }
        if (rest == QLatin1String("/summary-generation")) {
            // Polling is what drives the job: no timer runs, so a job nobody looks at stays
            // queued.
            const RecordingDetail current = detailOf(*recording);
            if (current.summaryGeneration)
                return reply(200, *current.summaryGeneration);
            SummaryGenerationState idle;
            idle.recordingId = recording->id;
            idle.status = "idle";
            idle.stage = "idle";
            idle.message = "No summary is being written";
            return reply(200, idle);
        }
        if (rest == QLatin1String("/summary/audio")) {
            // Read straight from the map rather than through detailOf, so asking for the audio's
            // state does not move a summary job.
            if (const auto audio = m_library->summaryAudio.find(recording->id); audio != m_library->summaryAudio.end())
                return reply(200, audio->second);
            SummaryAudioState none;
            none.sourceKind = "recording";
            none.sourceId = recording->id;
            none.status = "not_started";
            none.stage = "idle";
            none.message = "No spoken summary yet";
            return reply(200, none);
        }
        if (rest == QLatin1String("/summary/audio/file"))
            return m_library->summaryAudio.count(recording->id) ? FakeResponse::text(200, m_library->tone, "audio/wav")
                                                                : detail(404, "No summary audio");
        return detail(404, "Not Found");
    });
    m_http.on("PATCH", prefix + QStringLiteral("*")).handle([target, detailOf](const RecordedRequest& request) {
        QString rest;
        Recording* recording = target(request, rest);
        // Only the bare recording path can be patched; a sub-path gets the same 404 as an unknown
        // id.
        if (!recording || !rest.isEmpty())
            return detail(404, "Recording not found");
        const auto patch = body<RecordingPatch>(request);
        if (!patch)
            return detail(422, "Invalid body");
        if (patch->title)
            recording->title = patch->title;
        // With the key present the decoded value is copied even when empty, which takes the
        // recording out of its folder. A body such as {"title":"x"} lacks the key and leaves the
        // folder alone.
        if (request.body.contains("\"folder_id\""))
            recording->folderId = patch->folderId;
        return reply(200, detailOf(*recording));
    });
    m_http.on("POST", prefix + QStringLiteral("*")).handle([this, target, detailOf](const RecordedRequest& request) {
        QString rest;
        Recording* recording = target(request, rest);
        if (!recording)
            return detail(404, "Recording not found");
        if (rest == QLatin1String("/star")) {
            recording->starredAt = timestampOf(QDateTime::currentDateTimeUtc());
            // Sends the plain recording instead of its detail, so starring is not a look at the
            // summary job.
            return reply(200, *recording);
        }
        if (rest == QLatin1String("/generate-summary")) {
            // The made transcript and summary are for ready recordings, so writing a summary
            // earlier is refused as a conflict.
            if (recording->status != RecordingStatus::ready)
                return detail(409, "The recording is still being processed");
            // Written at once and without a job, replacing an earlier summary; the
            // "/summary-generation" route below is the one that goes through the queued and
            // running steps.
            m_library->summaries[recording->id] = madeSummary(*recording);
            return reply(200, m_library->summaries[recording->id]);
        }
        if (rest == QLatin1String("/transcript")) {
            const auto saved = body<SaveTranscriptRequest>(request);
            if (!saved)
                return detail(422, "Malformed transcript");
            // The saved transcript replaces the old one whole, and its segments are numbered from
            // 1 again, so an id kept from before may now name a different segment.
            std::vector<Segment> segments;
            for (const TranscriptSegmentRequest& piece : saved->segments) {
                Segment segment;
                segment.id = recording->id + "-" + std::to_string(segments.size() + 1);
                segment.speaker = piece.speaker;
                segment.rawLabel = piece.speaker;
                segment.content = piece.text;
                segment.startMs = piece.startMs;
                segment.endMs = piece.endMs;
                segment.confidence = piece.confidence;
                segments.push_back(std::move(segment));
            }
            // Has to come before the reply, because detailOf reads the transcript back from this
            // map.
            m_library->transcripts[recording->id] = std::move(segments);
            // Taken from the request as sent, not worked out from the segments' times.
            recording->durationSeconds = saved->durationSeconds;
            return reply(200, detailOf(*recording));
        }
        if (rest == QLatin1String("/assign-speaker") || rest == QLatin1String("/rematch")) {
            // Speaker changes need a stored list to work on, since a made transcript is built
            // afresh on each read and would lose them. The right side of the assignment is
            // evaluated before operator[] adds the entry; the other way round, detailOf would find
            // an empty stored transcript and return that.
            if (!m_library->transcripts.count(recording->id))
                m_library->transcripts[recording->id] = detailOf(*recording).segments;
            // Refers to the list inside the map, so an edit made through it shows in later reads.
            auto& segments = m_library->transcripts[recording->id];
            // Not null here: `target` has already found a recording through this same request's
            // account.
            Account* account = bearerAccount(request);
            if (rest == QLatin1String("/rematch"))
                return reply(200, rematchSpeakers(*account, *recording, segments));
            // A value is a finished reply and is sent as it is; an empty one means the detail is
            // still to be sent.
            const auto answer = assignSpeaker(*account, request, segments);
            return answer ? *answer : reply(200, detailOf(*recording));
        }
        if (rest == QLatin1String("/restore")) {
            // Clearing the time is all it takes: search skips a recording only while deletedAt is
            // set.
            recording->deletedAt.reset();
            return reply(200, *recording);
        }
        if (rest == QLatin1String("/upload")) {
            // The uploaded audio is not kept: the recording is ready at once,
            // or once its processing time is over.
            if (request.body.isEmpty())
                return detail(422, "No audio");
            // Zero or a negative time means no processing phase at all.
            if (m_uploadProcessingMs <= 0) {
                recording->status = RecordingStatus::ready;
                return reply(200, detailOf(*recording));
            }
            recording->status = RecordingStatus::processing;
            // Captures the id, not the pointer, because the recording may have moved or been
            // deleted by the time this fires. Passing `this` as the context drops the timer if the
            // service is destroyed first. The account is not captured, hence the walk over all of
            // them, and a recording that has left the processing state is not touched.
            QTimer::singleShot(m_uploadProcessingMs, this, [this, id = recording->id] {
                for (auto& [accountId, account] : m_accounts)
                    for (Recording& processed : account->recordings)
                        if (processed.id == id && processed.status == RecordingStatus::processing)
                            processed.status = RecordingStatus::ready;
            });
            return reply(200, detailOf(*recording));
        }
        if (rest == QLatin1String("/share")) {
            // Not stored anywhere: each request makes a new link with its own token.
            RecordingShareLink link;
            link.recordingId = recording->id;
            link.token = randomHex(16).toStdString();
            // The parse result is dereferenced unchecked, which relies on a fixed address plus a
            // hex token being a valid URL.
            link.url = *Url::parse("https://share.velldesk.invalid/r/" + link.token);
            link.createdAt = timestampOf(QDateTime::currentDateTimeUtc());
            return reply(200, link);
        }
        if (rest == QLatin1String("/summary-generation")) {
            if (recording->status != RecordingStatus::ready)
                return detail(409, "The recording is still being processed");
            SummaryGenerationState state;
            state.jobId = randomHex(8).toStdString();
            state.recordingId = recording->id;
            state.status = "queued";
            state.stage = "queued";
            state.message = "Waiting to start";
            state.requestedAt = timestampOf(QDateTime::currentDateTimeUtc());
            // Overwrites an earlier job for the recording, so asking again starts from queued even
            // after one has finished.
            m_library->summaryJobs[recording->id] = state;
            // The old summary goes now, so details show no written one until the second look
            // stores the new text.
            m_library->summaries.erase(recording->id);
            // Sends the local state rather than a detail, so the POST itself is not a look and the
            // client gets to see "queued".
            return reply(200, state);
        }
        if (rest == QLatin1String("/summary/audio")) {
            // Reported as finished from the start, with no queued or running step, and without
            // asking for a ready recording or a written summary.
            SummaryAudioState state;
            state.sourceKind = "recording";
            state.sourceId = recording->id;
            state.status = "succeeded";
            state.stage = "completed";
            state.progressPercent = 100;
            state.contentType = "audio/wav";
            state.durationSeconds = 1;
            // This entry is also what makes the audio file route answer with the tone instead of a
            // 404.
            m_library->summaryAudio[recording->id] = state;
            return reply(200, state);
        }
        return detail(404, "Not Found");
    });

    // Search: the query's words as one text, matched without letter case.
    auto searchQuery = [](const RecordedRequest& request, int& limit, int& offset) -> std::optional<QString> {
        const QUrlQuery query(QString::fromUtf8(request.rawQuery()));
        // Trimmed before the check below, so a query of blanks counts as empty.
        const QString text = query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed();
        // Both flags start true so that a missing parameter, which skips toInt, passes with its
        // default. A limit of "abc" turns its flag false and the search is refused.
        bool limitOk = true;
        bool offsetOk = true;
        limit = query.hasQueryItem(QStringLiteral("limit"))
            ? query.queryItemValue(QStringLiteral("limit")).toInt(&limitOk)
            : 20;
        offset = query.hasQueryItem(QStringLiteral("offset"))
            ? query.queryItemValue(QStringLiteral("offset")).toInt(&offsetOk)
            : 0;
        // Limits from 1 to 100 pass, so 0 and 101 are refused, as is an offset of -1. The casts to
        // std::size_t in the search routes rely on neither value being negative.
        if (text.isEmpty() || !limitOk || !offsetOk || limit < 1 || limit > 100 || offset < 0)
            return std::nullopt;
        return text;
    };
    // The matching recordings not in the trash, newest first.
    auto matches = [this](Account& account, const QString& text) {
        // Holds pointers into the account's recordings, good only while this request is answered.
        std::vector<std::pair<const Recording*, TextMatch>> found;
        for (const Recording& recording : account.recordings) {
            if (recording.deletedAt)
                continue;
            const auto made = m_library->summaries.find(recording.id);
            // Only stored summaries are searched; reading a recording does not make one just for
            // the search.
            const std::optional<Summary> summary
                = made == m_library->summaries.end() ? std::nullopt : std::optional<Summary>(made->second);
            if (auto match = findIn(recording, summary, text))
                found.emplace_back(&recording, std::move(*match));
        }
        // Stable, so recordings created at the same time keep the account's order.
        std::stable_sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first->createdAt > b.first->createdAt; });
        return found;
    };
    // The plain, the semantic ("threshold" in place of "offset") and the
    // full-text search answer alike here.
    // A search request's matches and page, or the reply that refuses it.
    struct SearchPage {
        // All the matches, not just the page's, so that the total can count them.
        std::vector<std::pair<const Recording*, TextMatch>> found;
        int limit = 0;
        int offset = 0;
    };
    // The checks all search routes share. The variant holds either the page or a finished refusal,
    // which the route passes on unchanged.
    const auto searchPage
        = [this, searchQuery, matches](const RecordedRequest& request) -> std::variant<SearchPage, FakeResponse> {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        SearchPage page;
        // Writes the limit and offset into the page as a side effect, so it has to run before they
        // are read.
        const auto text = searchQuery(request, page.limit, page.offset);
        if (!text)
            return detail(422, "Invalid search");
        page.found = matches(*account, *text);
        return page;
    };
    const auto searchRoute = [searchPage](const RecordedRequest& request) {
        auto searched = searchPage(request);
        if (auto* refusal = std::get_if<FakeResponse>(&searched))
            return std::move(*refusal);
        // The names bind in the order SearchPage declares its members, so reordering those would
        // silently swap limit and offset.
        const auto& [found, limit, offset] = std::get<SearchPage>(searched);
        SearchResponse response;
        response.total = static_cast<std::int64_t>(found.size());
        // With 25 matches, limit 20 and offset 20, the loop covers indexes 20 to 24: five results
        // and a total of 25. An offset past the end gives an empty page, not an error.
        for (std::size_t i = std::size_t(offset); i < found.size() && response.results.size() < std::size_t(limit);
             ++i) {
            const auto& [recording, match] = found[i];
            SearchResult hit;
            hit.recordingId = recording->id;
            hit.recordingTitle = recording->title;
            hit.recordingType = recording->type;
            // Such as "r1-title": it names the place of the match, not one of the transcript's
            // segments, which end in a number.
            hit.segmentId = recording->id + "-" + match.where;
            hit.content = match.text;
            // The score does not affect the order, which stays newest first, so a summary match
            // can stand above a title match.
            hit.score = match.where == "title" ? 1.0 : 0.8;
            response.results.push_back(std::move(hit));
        }
        return reply(200, response);
    };
    for (const char* path : { "/api/search", "/api/search/semantic", "/api/search/fts" })
        m_http.on("GET", QString::fromLatin1(path)).handle(searchRoute);
    m_http.on("GET", QStringLiteral("/api/search/all")).handle([searchPage](const RecordedRequest& request) {
        auto searched = searchPage(request);
        if (auto* refusal = std::get_if<FakeResponse>(&searched))
            return std::move(*refusal);
        const auto& [found, limit, offset] = std::get<SearchPage>(searched);
        UnifiedSearchResponse response;
        response.total = static_cast<std::int64_t>(found.size());
        // Stops at the limit, while the total above still counts every match.
        for (const auto& [recording, match] : found) {
            if (response.results.size() >= std::size_t(limit))
                break;
            UnifiedHit hit;
            hit.sourceKind = "recording";
            hit.parentId = recording->id;
            hit.chunkId = recording->id + "-" + match.where;
            hit.title = recording->title;
            hit.kind = match.where;
            hit.snippet = match.text;
            hit.score = match.where == "title" ? 1.0 : 0.8;
            response.results.push_back(std::move(hit));
        }
        return reply(200, response);
    });
}

} // namespace vell::test
