/*
 * Gives sync tests a fake HTTP service, a virtual clock and a real coordinator, plus helpers to
 * build replies and inspect what was sent. A test scripts replies through the route helpers,
 * drives one backup with step() or lets the loop run to waitUntilSettled(), then reads the
 * recorded requests and the notifier spies. The client talks to the fake's base URL, and the
 * coordinator shares the clock, defaults and notifier with the fixture, so those must outlive it.
 */
#pragma once

#include "Backup/PendingRecordingNotifier.h"
#include "Backup/PendingRecordingSyncCoordinator.h"
#include "BackupTestSupport.h"
#include "Client/APIClient.h"
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/Defaults.h"
#include "support/AwaitTask.h"
#include "support/FakeService.h"
#include "support/LogCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <memory>

namespace vell::test {

// A recording detail as the service answers, with `status` and what else
// is given (a JSON fragment).
inline QByteArray detailJson(const QString& id, const char* status, const QByteArray& extra = {})
{
    QByteArray json = "{\"id\":\"" + id.toUtf8() + "\",\"type\":\"note\",\"status\":\"" + status
        + "\",\"created_at\":\"2025-01-31T09:30:00Z\"";
    // The fragment is pasted in verbatim after a comma, so pass bare members such as "title":"x",
    // without braces or a leading comma.
    if (!extra.isEmpty())
        json += "," + extra;
    return json + "}";
}

// The parts of a multipart body by name (the file part's bytes under "file").
inline std::map<QByteArray, QByteArray> multipartParts(const RecordedRequest& request)
{
    const QByteArray type = request.header("Content-Type");
    // Skips the 9 characters of "boundary=" and takes the rest of the header, so the boundary must
    // be the last parameter and unquoted.
    const QByteArray boundary = "--" + type.mid(type.indexOf("boundary=") + 9);
    std::map<QByteArray, QByteArray> parts;
    const QByteArray& body = request.body;
    qsizetype at = body.indexOf(boundary);
    while (at >= 0) {
        // The 2 steps over the CRLF after the boundary. After the closing boundary no further one
        // is found, which ends the loop.
        const qsizetype start = at + boundary.size() + 2;
        const qsizetype next = body.indexOf(boundary, start);
        if (next < 0)
            break;
        // Drops the CRLF that precedes the next boundary, so file bytes compare exactly.
        const QByteArray part = body.mid(start, next - start - 2);
        const qsizetype headEnd = part.indexOf("\r\n\r\n");
        const QByteArray head = part.left(headEnd);
        // Takes the first name=" in the part's headers; "filename=" contains the same text, so
        // name has to come before it. A repeated part name keeps the last value.
        const qsizetype nameAt = head.indexOf("name=\"") + 6;
        parts[head.mid(nameAt, head.indexOf('"', nameAt) - nameAt)] = part.mid(headEnd + 4);
        at = next;
    }
    return parts;
}

// ffprobe's view of an audio file's first stream, with the container's
// duration as "format_duration".
inline QJsonObject probeAudio(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
            QStringLiteral("-show_format"), QStringLiteral("-of"), QStringLiteral("json"), path });
    ffprobe.waitForFinished(20000);
    const QJsonObject all = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    // If ffprobe prints no usable JSON, these lookups give empty values, and inserting an
    // undefined duration adds no key, so the caller gets an empty object.
    QJsonObject stream = all.value(QStringLiteral("streams")).toArray().first().toObject();
    stream.insert(QStringLiteral("format_duration"),
        all.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")));
    return stream;
}

class SyncTest : public BackupFolderTest {
protected:
    void SetUp() override
    {
        BackupFolderTest::SetUp();
        m_defaults = std::make_unique<Defaults>(m_data.filePath(QStringLiteral("settings.ini")), QStringList {});
        m_client = std::make_unique<APIClient>(m_fake.baseUrl(), QStringLiteral("access-token"));
        m_coordinator = std::make_unique<PendingRecordingSyncCoordinator>(m_clock, *m_defaults, m_notifier);
    }

    void TearDown() override
    {
        // The order matters: syncBackup() is handed the client as a raw pointer, so the client
        // stays alive until the coordinator is gone and queued events have been drained.
        m_coordinator.reset();
        VirtualClock::drainEvents();
        m_client.reset();
        BackupFolderTest::TearDown();
    }

    // Until the loop has ended or is backing off.
    bool waitUntilSettled(int timeoutMs = 20000)
    {
        // A true result covers both outcomes; check isWaitingForRetry() to tell a back-off from a
        // finished loop.
        return FakeService::waitUntil(
            [&] { return !m_coordinator->isSyncing() || m_coordinator->isWaitingForRetry(); }, timeoutMs);
    }

    bool step(const QString& id)
    {
        return awaitTask(m_coordinator->syncBackup(RecordingBackupStore::backup(id), m_client.get()), 30000);
    }

    FakeRoute& upload(const QString& id)
    {
        return m_fake.on("POST", QStringLiteral("/api/recordings/%1/upload").arg(id));
    }
    FakeRoute& transcript(const QString& id)
    {
        return m_fake.on("POST", QStringLiteral("/api/recordings/%1/transcript").arg(id));
    }
    FakeRoute& detail(const QString& id) { return m_fake.on("GET", QStringLiteral("/api/recordings/%1").arg(id)); }

    QList<RecordedRequest> uploads(const QString& id) const
    {
        return m_fake.requests("POST", QStringLiteral("/api/recordings/%1/upload").arg(id));
    }
    QList<RecordedRequest> transcripts(const QString& id) const
    {
        return m_fake.requests("POST", QStringLiteral("/api/recordings/%1/transcript").arg(id));
    }

    FakeService m_fake;
    VirtualClock m_clock;
    PendingRecordingNotifier m_notifier;
    // The spies connect to m_notifier during construction, so they must stay declared after it.
    QSignalSpy m_finished { &m_notifier, &PendingRecordingNotifier::pendingRecordingSyncDidFinish };
    QSignalSpy m_notices { &m_notifier, &PendingRecordingNotifier::pendingRecordingRecoveryNotice };
    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<APIClient> m_client;
    std::unique_ptr<PendingRecordingSyncCoordinator> m_coordinator;
};

} // namespace vell::test
