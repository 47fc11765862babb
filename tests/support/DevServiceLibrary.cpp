// The library's routes of the development service: a recording's detail,
// rename and folder moves, folders, restore, exports, share links and
// summary audio (made at once: a short tone).
#include "Models/Folder.h"
#include "Models/RecordingDetail.h"
#include "Models/RecordingShareLink.h"
#include "support/DevServiceShared.h"
#include "support/ToneWav.h"

#include <QUrlQuery>

namespace vell::test {

using namespace devservice;

namespace {

// The fields a rename or a move sends.
struct RecordingPatch {
    std::optional<std::string> title;
    std::optional<std::string> folderId;

    static auto jsonFields()
    {
        using P = RecordingPatch;
        return std::tuple { json::optional("title", &P::title), json::optional("folder_id", &P::folderId) };
    }
};

} // namespace

struct DevService::LibraryState {
    std::map<std::string, SummaryAudioState> summaryAudio; // by recording id
    QByteArray tone = toneWav(1.0, 0.18);
};

void DevService::installLibraryRoutes()
{
    m_library = std::make_shared<LibraryState>();
    const QString prefix = QStringLiteral("/api/recordings/");
    // The recording the path names, and what follows its id ("", "/share").
    auto target = [this, prefix](const RecordedRequest& request, QString& rest) -> Recording* {
        Account* account = bearerAccount(request);
        if (!account)
            return nullptr;
        const QString path = QUrl::fromPercentEncoding(request.path).mid(prefix.size());
        const qsizetype slash = path.indexOf(u'/');
        const std::string id = (slash < 0 ? path : path.left(slash)).toStdString();
        rest = slash < 0 ? QString() : path.mid(slash);
        for (Recording& recording : account->recordings) {
            if (recording.id == id)
                return &recording;
        }
        return nullptr;
    };
    auto detailOf = [this](const Recording& recording) {
        auto detail = json::decode<RecordingDetail>(json::encode(recording));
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
        if (rest == QLatin1String("/export")) {
            const QString format
                = QUrlQuery(QString::fromUtf8(request.rawQuery())).queryItemValue(QStringLiteral("format"));
            const QString title = QString::fromStdString(recording->title.value_or("Recording"));
            const QString text = format == QLatin1String("srt")
                ? QStringLiteral("1\n00:00:00,000 --> 00:00:01,000\n%1\n").arg(title)
                : (format == QLatin1String("markdown") ? QStringLiteral("# %1\n") : QStringLiteral("%1\n")).arg(title);
            return FakeResponse::text(200, text.toUtf8(), "text/plain; charset=utf-8");
        }
        if (rest == QLatin1String("/summary/audio/file"))
            return m_library->summaryAudio.count(recording->id) ? FakeResponse::text(200, m_library->tone, "audio/wav")
                                                                : detail(404, "No summary audio");
        return detail(404, "Not Found");
    });
    m_http.on("PATCH", prefix + QStringLiteral("*")).handle([target, detailOf](const RecordedRequest& request) {
        QString rest;
        Recording* recording = target(request, rest);
        if (!recording || !rest.isEmpty())
            return detail(404, "Recording not found");
        const auto patch = body<RecordingPatch>(request);
        if (!patch)
            return detail(422, "Invalid body");
        if (patch->title)
            recording->title = patch->title;
        if (request.body.contains("\"folder_id\""))
            recording->folderId = patch->folderId;
        return reply(200, detailOf(*recording));
    });
    m_http.on("POST", prefix + QStringLiteral("*")).handle([this, target, detailOf](const RecordedRequest& request) {
        QString rest;
        Recording* recording = target(request, rest);
        if (!recording)
            return detail(404, "Recording not found");
        if (rest == QLatin1String("/restore")) {
            recording->deletedAt.reset();
            return reply(200, *recording);
        }
        if (rest == QLatin1String("/upload")) {
            // The uploaded audio is not kept: the recording is ready at once.
            if (request.body.isEmpty())
                return detail(422, "No audio");
            recording->status = RecordingStatus::ready;
            return reply(200, detailOf(*recording));
        }
        if (rest == QLatin1String("/share")) {
            RecordingShareLink link;
            link.recordingId = recording->id;
            link.token = randomHex(16).toStdString();
            link.url = *Url::parse("https://share.velldesk.invalid/r/" + link.token);
            link.createdAt = timestampOf(QDateTime::currentDateTimeUtc());
            return reply(200, link);
        }
        if (rest == QLatin1String("/summary/audio")) {
            SummaryAudioState state;
            state.sourceKind = "recording";
            state.sourceId = recording->id;
            state.status = "succeeded";
            state.stage = "completed";
            state.progressPercent = 100;
            state.contentType = "audio/wav";
            state.durationSeconds = 1;
            m_library->summaryAudio[recording->id] = state;
            return reply(200, state);
        }
        return detail(404, "Not Found");
    });
}

} // namespace vell::test
