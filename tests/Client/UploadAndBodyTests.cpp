/*
 * Pins down what the client puts on the wire: the JSON of its request bodies, the multipart layout
 * of its uploads, and how replies to them are read. The plain tests call the encoders and the
 * multipart writer directly. The fixture's tests send real uploads to a fake service with queued
 * replies, then compare the recorded request with the expected bytes, in two of them byte for byte
 * around the boundary taken from its header. Several also look in the temp directory, because an
 * upload body is staged in a file there.
 */
#include "Client/APIClientCalls.h"
#include "Client/AccountClient.h"
#include "Client/InboxClient.h"
#include "Client/MultipartWriter.h"
#include "Client/RecordingsClient.h"
#include "Client/RequestBodies.h"
#include "Client/Vocabulary.h"
#include "ClientTestSupport.h"
#include "support/FakeService.h"
#include "support/RecordingCrashBackend.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace vell;
using vell::test::apiErrorOf;
using vell::test::FakeResponse;
using vell::test::FakeService;
using vell::test::runTask;

namespace {

// Lists the staged bodies by name pattern, so a leftover one shows up as a difference from an
// earlier listing.
QStringList stagingFiles()
{
    return QDir::temp().entryList({ QStringLiteral("vell-*.multipart") }, QDir::Files);
}

// A failed open is reported with EXPECT_TRUE because the ASSERT macros can only be used in
// functions returning void.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// The boundary differs between requests, so it is read back from the header: the 9 skips
// "boundary=", and the rest of the value is taken as it is.
QByteArray boundaryOf(const vell::test::RecordedRequest& request)
{
    const QByteArray type = request.header("Content-Type");
    return type.mid(type.indexOf("boundary=") + 9);
}

} // namespace

TEST(RequestBodies, LeaveAbsentFieldsOutExceptAMovesFolder)
{
    // The last member decides whether the folder is written at all. With false, the folder "f" is
    // dropped although it is set; with true and no folder, an explicit null is sent instead of
    // nothing.
    EXPECT_EQ(json::encode(UpdateRecordingRequestBody { "T", std::nullopt, "f", false }), R"({"title":"T"})");
    EXPECT_EQ(json::encode(UpdateRecordingRequestBody { std::nullopt, std::nullopt, std::nullopt, true }),
        R"({"folder_id":null})");
    EXPECT_EQ(json::encode(EmptyBody {}), "{}");
    EXPECT_EQ(json::encode(CancelBody {}), "{}");
    EXPECT_EQ(json::encode(UpdatePersonRequestBody {}), "{}");
    EXPECT_EQ(json::encode(CreateCompanionChatBody {}), "{}");
    // Only absent optionals are left out: a start of 0 is a value and is still written.
    EXPECT_EQ(json::encode(TranscriptSegmentRequest { "hi", std::nullopt, 0, 10, std::nullopt }),
        R"({"text":"hi","start_ms":0,"end_ms":10})");
    EXPECT_EQ(json::encode(BulkRecordingOperationRequest { { "a" }, BulkRecordingAction::delete_, std::nullopt }),
        R"({"recording_ids":["a"],"action":"delete"})");
    // A processing status alone does not make a marker, which lets an upload's reply be told apart
    // by its shape.
    EXPECT_THROW(json::decode<MediaProcessingMarker>(R"({"status":"processing"})"), json::DecodeError);
    EXPECT_THROW(json::decode<CleanupResponse>(R"({"text":5})"), json::DecodeError);
    // Unknown keys are ignored, while a known key of the wrong type, such as the number above,
    // throws.
    EXPECT_EQ(json::decode<CleanupResponse>(R"({"text":"ok","other":1})").text, "ok");
}

TEST(RequestBodies, VocabularyAndLocalDate)
{
    // Words are trimmed and compared without case, and the first spelling wins, so " Kubernetes "
    // survives as "Kubernetes" and the lower-case one is dropped.
    EXPECT_EQ(normalizedVocabulary({ " Kubernetes ", "kubernetes", "", "   ", "gRPC" }),
        (QStringList { "Kubernetes", "gRPC" }));
    // A list of nothing but blanks gives no field at all, not an empty one.
    EXPECT_FALSE(vocabularyField({ " ", "" }));
    // The Gregorian date in the given zone, whatever the system's calendar.
    const QDateTime late(QDate(2025, 12, 31), QTime(22, 0), Qt::UTC);
    // 22:00 UTC on 31 December is already 07:00 on 1 January in Tokyo, but still 17:00 on the 31st
    // in New York.
    EXPECT_EQ(APIClient::clientLocalDate(late, QTimeZone("Asia/Tokyo")), QStringLiteral("2026-01-01"));
    EXPECT_EQ(APIClient::clientLocalDate(late, QTimeZone("America/New_York")), QStringLiteral("2025-12-31"));
}

TEST(MultipartWriter, MimeTablesAndSafeHeaderNames)
{
    // The extension is matched without case; an unlisted or empty one falls back to the generic
    // binary type.
    EXPECT_EQ(MultipartWriter::itemUploadMimeType("PDF"), "application/pdf");
    EXPECT_EQ(MultipartWriter::itemUploadMimeType("jpg"), "application/octet-stream");
    EXPECT_EQ(MultipartWriter::itemUploadMimeType(""), "application/octet-stream");
    // Items and recordings have separate tables: webm counts as video in one and audio in the
    // other, and aac is known only to items.
    EXPECT_EQ(MultipartWriter::itemUploadMimeType("webm"), "video/webm");
    EXPECT_EQ(MultipartWriter::recordingUploadMimeType("webm"), "audio/webm");
    EXPECT_EQ(MultipartWriter::itemUploadMimeType("aac"), "audio/aac");
    EXPECT_EQ(MultipartWriter::recordingUploadMimeType("aac"), "application/octet-stream");
    // A raw quote would end the quoted filename and a raw line break would end the header line, so
    // both are percent-encoded.
    EXPECT_EQ(MultipartWriter::headerSafe("a\"b\r\nc.wav"), "a%22b%0D%0Ac.wav");
    // Two different names never encode alike.
    EXPECT_EQ(MultipartWriter::headerSafe("100%.wav"), "100%25.wav");
    // Because the percent sign is escaped too, a literal "a%22.wav" becomes "a%2522.wav" and
    // cannot collide with the encoded quote.
    EXPECT_NE(MultipartWriter::headerSafe("a%22.wav"), MultipartWriter::headerSafe("a\".wav"));
    // The "Boundary-" prefix takes 9 of these characters, which leaves 36 for the part after it.
    EXPECT_EQ(MultipartWriter::makeBoundary().size(), 45);
}

// Members are built in this order and destroyed in reverse: the client needs the fake's address to
// start, and it is gone before the fake is.
class UploadTest : public ::testing::Test {
protected:
    FakeService fake;
    std::shared_ptr<vell::test::RecordingCrashBackend> crash = vell::test::RecordingCrashBackend::install();
    APIClient client { fake.baseUrl() };
    QTemporaryDir dir;
};

TEST_F(UploadTest, RecordingUploadWritesTheExactLayoutAndRemovesItsStagingFile)
{
    client.setAccessToken(QStringLiteral("tok"));
    const QByteArray audio(200000, '\x01');
    const QString path = writeFile(dir, QStringLiteral("take \"1\".wav"), audio);
    // Replies are used up in order: the first upload gets the 500, the second the 200 that cannot
    // be decoded. The route is written with a plain slash, while the request target checked below
    // carries it as %2F.
    fake.on("POST", "/api/recordings/r/1/upload").reply(500, R"({"detail":"busy"})").reply(200, "not json");
    const auto before = stagingFiles();

    auto busy = apiErrorOf(client.recordings().uploadRecordingAudio(QStringLiteral("r/1"), path, 42));
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->message(), QStringLiteral("busy"));
    const auto sent = fake.requests()[0];
    EXPECT_EQ(sent.target, "/api/recordings/r%2F1/upload");
    EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
    const QByteArray b = boundaryOf(sent);
    EXPECT_TRUE(b.startsWith("Boundary-"));
    const QByteArray expected = "--" + b
        + "\r\nContent-Disposition: form-data; name=\"client_duration_seconds\"\r\n\r\n42\r\n" + "--" + b
        + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"take %221%22.wav\"\r\n"
        + "Content-Type: audio/wav\r\n\r\n" + audio + "\r\n" + "--" + b
        + "\r\nContent-Disposition: form-data; name=\"client_file_size_bytes\"\r\n\r\n200000\r\n" + "--" + b + "--\r\n";
    // The order of the parts matters here as well as their content: duration, file, then the
    // file's size, which is the 200000 bytes written above.
    EXPECT_EQ(sent.body, expected);

    // With no duration given, its part is left out and the body opens with the file.
    auto undecodable = apiErrorOf(client.recordings().uploadRecordingAudio(QStringLiteral("r/1"), path));
    ASSERT_TRUE(undecodable);
    EXPECT_EQ(undecodable->kind(), APIError::Kind::decodingError);
    EXPECT_TRUE(fake.requests()[1].body.startsWith(
        "--" + boundaryOf(fake.requests()[1]) + "\r\nContent-Disposition: form-data; name=\"file\""));
    // Both uploads failed, one by status and one in decoding, and neither may leave its staged
    // body behind.
    EXPECT_EQ(stagingFiles(), before);
}

// Tries the largest size allowed and one byte more. The first must reach the service; the second
// must be refused by the client itself, with the same kind of status and code a service would
// give.
TEST_F(UploadTest, RecordingSizeLimitIsInclusive)
{
    for (const qint64 size : { APIClient::maxUploadBytes, APIClient::maxUploadBytes + 1 }) {
        QFile sparse(dir.filePath(QStringLiteral("big-%1.m4a").arg(size)));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        // Resizing sets the length without writing the data, so the test need not produce 200 MiB
        // itself.
        ASSERT_TRUE(sparse.resize(size));
        sparse.close();
        // The multipart framing makes a complete body larger than the file in it. A body cut short
        // would get 400 and so fail the decoding check below.
        fake.on("POST", "/api/recordings/big/upload").handle([](const vell::test::RecordedRequest& request) {
            return FakeResponse::json(request.body.size() > APIClient::maxUploadBytes ? 200 : 400, R"({"detail":"x"})");
        });
        const int requestsBefore = int(fake.requests().size());
        // 200 MiB take as long as the machine needs: only ctest's own limit applies.
        auto error
            = apiErrorOf(client.recordings().uploadRecordingAudio(QStringLiteral("big"), sparse.fileName()), 280000);
        ASSERT_TRUE(error);
        if (size > APIClient::maxUploadBytes) {
            EXPECT_EQ(error->statusCode(), 413);
            EXPECT_EQ(error->message(), QStringLiteral("File too large. Maximum size is 200MB."));
            EXPECT_EQ(error->uploadErrorCode(), QStringLiteral("file_too_large"));
            // An unchanged count shows that the 413 did not come from the fake.
            EXPECT_EQ(fake.requests().size(), requestsBefore);
        } else {
            // Sent whole: the fake answers 200 with a body that is no recording.
            EXPECT_EQ(error->kind(), APIError::Kind::decodingError);
        }
    }
}

TEST_F(UploadTest, ItemUploadTellsRecordingsFromItemsAndSkipsEmptyFields)
{
    const QString path = writeFile(dir, QStringLiteral("notes.PDF"), "%PDF-1.4");
    // Both replies are 202, so the status cannot tell them apart. The first has the processing
    // status and a recording id and is read as a recording; the second has only an id, fits
    // neither shape and is a decoding error.
    fake.on("POST", "/api/items/upload")
        .reply(202, R"({"status":"processing","recording_id":"rec-1"})")
        .reply(202, R"({"id":"i1"})");
    // The empty string is treated like an absent field: no part for it appears in the body below,
    // only the title.
    const auto outcome = runTask(client.inbox().uploadItem(path, QString(), QStringLiteral("Q3")));
    ASSERT_TRUE(outcome.isRecording());
    EXPECT_EQ(outcome.recordingValue()->recordingId, "rec-1");
    const auto sent = fake.requests()[0];
    const QByteArray b = boundaryOf(sent);
    EXPECT_EQ(sent.body,
        "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"notes.PDF\"\r\n"
            + "Content-Type: application/pdf\r\n\r\n%PDF-1.4\r\n" + "--" + b
            + "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nQ3\r\n--" + b + "--\r\n");
    auto wrong = apiErrorOf(client.inbox().uploadItem(path));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->kind(), APIError::Kind::decodingError);
}

// Progress is checked for both kinds of upload against the size of the body the fake received,
// which includes the multipart framing and so exceeds the file's 3 MiB.
TEST_F(UploadTest, UploadsReportTheBodyBytesSentUpToTheWholeBody)
{
    // 3 MiB: enough for the transfer to report several steps on the way.
    const QString path = writeFile(dir, QStringLiteral("big.wav"), QByteArray(3 * 1024 * 1024, '\x02'));
    fake.on("POST", "/api/items/upload").reply(200, "{}");
    fake.on("POST", "/api/recordings/r1/upload").reply(200, "{}");
    using Steps = std::vector<std::pair<qint64, qint64>>;
    // The callback keeps a reference to the vector it fills, so the vector has to outlive the
    // transfer.
    auto record = [](Steps& steps) { return [&steps](qint64 sent, qint64 total) { steps.emplace_back(sent, total); }; };
    Steps itemSteps;
    Steps recordingSteps;
    // The bodies the fake answers with are no records: only the sending counts here.
    apiErrorOf(client.inbox().uploadItem(path, std::nullopt, std::nullopt, record(itemSteps)));
    apiErrorOf(
        client.recordings().uploadRecordingAudio(QStringLiteral("r1"), path, std::nullopt, record(recordingSteps)));
    ASSERT_EQ(fake.requests().size(), 2U);
    // The uploads ran one after the other, so the requests pair up with the step lists by
    // position.
    for (const auto& [steps, request] :
        { std::pair { &itemSteps, fake.requests()[0] }, std::pair { &recordingSteps, fake.requests()[1] } }) {
        ASSERT_FALSE(steps->empty());
        const qint64 bodySize = request.body.size();
        for (std::size_t i = 0; i < steps->size(); ++i) {
            EXPECT_EQ((*steps)[i].second, bodySize);
            if (i > 0) {
                // Equal neighbours are allowed: a step may repeat a count but never go back.
                EXPECT_GE((*steps)[i].first, (*steps)[i - 1].first);
            }
        }
        EXPECT_EQ(steps->back().first, bodySize);
    }
}

// The audio is passed as bytes, not as a path, and the empty last argument adds no part. The 401
// must surface as unauthorized, and the request is still recorded for the layout check.
TEST_F(UploadTest, VoiceEnrollmentSendsTheAudioPartFirst)
{
    fake.on("POST", "/api/voice-enrollment").reply(401, "{}");
    auto error = apiErrorOf(client.account().enrollVoice(
        "RIFF", QStringLiteral("enrollment.wav"), QStringLiteral("audio/wav"), QStringLiteral("Ann"), QString()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::unauthorized);
    const auto sent = fake.requests()[0];
    const QByteArray b = boundaryOf(sent);
    EXPECT_EQ(sent.body,
        "--" + b + "\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"enrollment.wav\"\r\n"
            + "Content-Type: audio/wav\r\n\r\nRIFF\r\n" + "--" + b
            + "\r\nContent-Disposition: form-data; name=\"display_name\"\r\n\r\nAnn\r\n--" + b + "--\r\n");
    EXPECT_TRUE(stagingFiles().isEmpty());
}

// A staged body holds the user's audio in a shared temp directory, so neither group nor others may
// read or write it. Called directly, the writer leaves the file in place, and the test removes it.
TEST(MultipartWriter, StagingFilesAreOwnerOnly)
{
    const auto staged = MultipartWriter::writeVoiceEnrollment("x", "a.wav", "audio/wav", {}, {}, "Boundary-X");
    const auto permissions = QFile::permissions(staged.path);
    EXPECT_TRUE(permissions.testFlag(QFileDevice::ReadOwner) && permissions.testFlag(QFileDevice::WriteOwner));
    EXPECT_FALSE(permissions
        & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
    QFile::remove(staged.path);
    // A source that cannot be read is reported as a staging error, before there is anything to
    // send.
    EXPECT_THROW(MultipartWriter::writeItemUpload("/nonexistent/file.pdf", {}, {}, "B"), StagingFileError);
}
