/*
 * Drives the import of an audio file through the main window against a fake service: choosing the
 * file, creating the recording, uploading it, and then success or one of two kinds of failure. The
 * service's replies and the dialogs' answers are queued first, the import is started by an event
 * or by calling the view, and the test polls the import view model for the outcome. A gate can
 * hold the upload's reply, which keeps the import running while the banner is inspected.
 */
#include "Core/Detached.h"
#include "MainWindow/ImportViewModel.h"
#include "MainWindow/MainWindowBanners.h"
#include "MainWindow/MainWindowNotices.h"
#include "MainWindowFixture.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

namespace vell::test {

class ImportTest : public MainWindowFixture {
protected:
    QString audioFile(const QString& name, qint64 bytes = 2048)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The content is filler, as only the name and the size matter to these tests. The QFile
        // closes when it goes out of scope, so all bytes are on disk before the path is used.
        file.write(QByteArray(bytes, '\1'));
        return path;
    }
    // The service creates recording `id` and holds the reply to its upload,
    // a processing recording, until the gate opens.
    std::shared_ptr<FakeGate> heldUpload(const QByteArray& id)
    {
        // The creation is answered at once and only the upload waits, so an import stops at a
        // known point. The id is pasted into the JSON and the path as it is, so it must need no
        // escaping.
        service.on("POST", "/api/recordings")
            .reply(200,
                R"({"id":")" + id
                    + R"(","type":"note","status":"pending_upload","created_at":"2025-01-31T09:30:00Z"})");
        auto gate = std::make_shared<FakeGate>();
        service.on("POST", QStringLiteral("/api/recordings/%1/upload").arg(QString::fromLatin1(id)))
            .reply(FakeResponse::json(200,
                R"({"id":")" + id
                    + R"(","type":"note","status":"processing","created_at":"2025-01-31T09:30:00Z","segments":[]})")
                       .after(gate));
        // The caller keeps the gate and has to open it for the import to finish.
        return gate;
    }
};

TEST_F(ImportTest, ImportsANoteTitledWithoutTheLastExtension)
{
    auto gate = heldUpload("imp-1");
    MainView& view = mainView();
    dialogs.files.push_back(audioFile(QStringLiteral("talk.final.mp3")));
    // The window has its own list requests, so the reload after the import is recognised by a
    // count above this one, not by a fixed number.
    const auto lists = service.requests("GET", "/api/recordings").size();
    Q_EMIT events.importAudioFileRequested();
    // The request is recorded when it arrives, though its reply is held; from here on the import
    // is sure to be in progress.
    ASSERT_TRUE(waitFor([&] { return !service.requests("POST", "/api/recordings/imp-1/upload").isEmpty(); }));
    EXPECT_TRUE(view.importViewModel().isImporting());
    EXPECT_EQ(view.notices().importBanner()->text(), QStringLiteral("Importing talk.final.mp3..."));
    // A second request while this one runs starts nothing.
    Q_EMIT events.importAudioFileRequested();
    settle();
    // The file panel was opened once, so the second request was dropped before it could ask for a
    // file.
    EXPECT_EQ(dialogs.panels, 1);
    gate->open();
    ASSERT_TRUE(waitFor([&] { return view.importViewModel().importState() == ImportViewModel::ImportState::done; }));
    const auto created = service.requests("POST", "/api/recordings");
    ASSERT_EQ(created.size(), 1);
    // Only the last extension goes: "talk.final.mp3" becomes "talk.final", not "talk".
    EXPECT_TRUE(created.first().body.contains(R"("title":"talk.final")"));
    EXPECT_TRUE(created.first().body.contains(R"("type":"note")"));
    EXPECT_TRUE(created.first().body.contains(R"("language":"en")"));
    EXPECT_EQ(view.importViewModel().currentFilename(), QStringLiteral("talk.final.mp3"));
    EXPECT_TRUE(waitFor([&] { return service.requests("GET", "/api/recordings").size() > lists; }))
        << "a finished import reloads the library";
    // isHidden() tells whether the banner itself was hidden, whatever the state of its parents.
    EXPECT_TRUE(view.notices().importBanner()->isHidden());
    // The progress, the alert and the reload are all an import shows.
    EXPECT_FALSE(view.notices().recoveryNotice());
}

TEST_F(ImportTest, FailedUploadDeletesItsRecording)
{
    service.on("POST", "/api/recordings")
        .reply(200, R"({"id":"imp-2","type":"note","status":"pending_upload","created_at":"2025-01-31T09:30:00Z"})");
    // The recording already exists on the service when its upload fails, so the import has to take
    // it away again.
    service.on("POST", "/api/recordings/imp-2/upload").reply(500, R"({"detail":"Upload storage unavailable"})");
    service.on("DELETE", "/api/recordings/imp-2").reply(204, "");
    MainView& view = mainView();
    dialogs.files.push_back(audioFile(QStringLiteral("call.m4a")));
    // The answer is queued before the import starts, so that the alert raised by the failure finds
    // it waiting.
    dialogs.answers.push_back(0);
    startDetached(view.runAudioFileImport());
    ASSERT_TRUE(waitFor([&] { return view.importViewModel().importState() == ImportViewModel::ImportState::error; }));
    const auto deleted = service.requests("DELETE", "/api/recordings/imp-2");
    ASSERT_EQ(deleted.size(), 1);
    // The half-made recording is deleted for good and does not turn up in the trash.
    EXPECT_EQ(deleted.first().rawQuery(), "permanent=true");
    settle();
    EXPECT_FALSE(view.notices().recoveryNotice()) << "the alert says it failed, and nothing else";
    ASSERT_FALSE(dialogs.alerts.empty());
    EXPECT_EQ(dialogs.alerts.back().title, QStringLiteral("Import Error"));
    EXPECT_FALSE(view.importViewModel().showError()) << "OK closes the alert";
    // A cancelled panel afterwards changes nothing.
    const QString message = view.importViewModel().errorMessage();
    // No further file was queued, so this panel returns none. The state and message of the failed
    // import must survive that.
    startDetached(view.runAudioFileImport());
    settle();
    EXPECT_EQ(view.importViewModel().importState(), ImportViewModel::ImportState::error);
    EXPECT_EQ(view.importViewModel().errorMessage(), message);
}

TEST_F(ImportTest, AFailedReplyShowsTheFallbackInTheLanguageReadAtTheStart)
{
    service.on("POST", "/api/recordings")
        .reply(200, R"({"id":"imp-3","type":"note","status":"pending_upload","created_at":"2025-01-31T09:30:00Z"})");
    // This upload succeeds as a request, with status 200, but reports the recording as failed. The
    // reply brings no error text, so the app's own message is shown, and unlike after a 500 the
    // recording is not deleted.
    service.on("POST", "/api/recordings/imp-3/upload")
        .reply(
            200, R"({"id":"imp-3","type":"note","status":"failed","created_at":"2025-01-31T09:30:00Z","segments":[]})");
    MainView& view = mainView();
    // The language is changed before the import starts, so its error message comes in Russian.
    language->setLanguage(SupportedLanguage::russian);
    dialogs.files.push_back(audioFile(QStringLiteral("note.wav")));
    startDetached(view.runAudioFileImport());
    ASSERT_TRUE(waitFor([&] { return view.importViewModel().importState() == ImportViewModel::ImportState::error; }));
    EXPECT_EQ(view.importViewModel().errorMessage(),
        QStringLiteral("Не удалось расшифровать этот аудиофайл сейчас. Попробуй еще раз через минуту."));
    EXPECT_TRUE(service.requests("DELETE", "/api/recordings/imp-3").isEmpty()) << "the recording stays";
}

} // namespace vell::test

namespace vell::test {

// The banner counts the upload's body out as the client reports it; the sizes
// read as the desktop writes them, in the interface language.
TEST_F(ImportTest, BannerShowsTheBytesOfTheUploadSent)
{
    auto gate = heldUpload("imp-3");
    MainView& view = mainView();
    dialogs.files.push_back(audioFile(QStringLiteral("long talk.wav"), 3'000'000));
    std::vector<ImportViewModel::UploadProgress> reports;
    QObject::connect(&view.importViewModel(), &ImportViewModel::uploadProgressChanged,
        [&] { reports.push_back(*view.importViewModel().uploadProgress()); });
    Q_EMIT events.importAudioFileRequested();
    ASSERT_TRUE(waitFor([&] { return !service.requests("POST", "/api/recordings/imp-3/upload").isEmpty(); }));
    // The service having the request does not mean that the client's last progress report has
    // arrived, so that is waited for separately.
    ASSERT_TRUE(waitFor([&] { return !reports.empty() && reports.back().sent == reports.back().total; }));
    const qint64 body = service.requests("POST", "/api/recordings/imp-3/upload").first().body.size();
    EXPECT_EQ(reports.back().total, body);
    // Reports may repeat a count but never go back.
    for (std::size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i].sent, reports[i - 1].sent);
    EXPECT_TRUE(view.notices().importBanner()->showsBar());
    // The bar is compared with its own maximum and not with the byte counts: QProgressBar works in
    // int, and a size such as 4'200'000'000 does not fit in one.
    EXPECT_EQ(view.notices().importBanner()->bar()->value(), view.notices().importBanner()->bar()->maximum());
    EXPECT_EQ(view.notices().importBanner()->text(), QStringLiteral("Importing long talk.wav..."));
    // The total is that of the request body, not of the file. Whatever the body holds besides the
    // 3'000'000 bytes of audio disappears in rounding to one decimal.
    EXPECT_EQ(view.notices().importBanner()->bytesText(), QStringLiteral("3.0 MB of 3.0 MB"));
    gate->open();
    ASSERT_TRUE(waitFor([&] { return !view.importViewModel().isImporting(); }));
    EXPECT_TRUE(view.notices().importBanner()->isHidden());

    // A new import starts on the spinner again, before the client reports anything.
    auto* banner = view.notices().importBanner();
    // An empty progress means that nothing is known yet, which takes away both the bar and the
    // text left by the finished upload.
    banner->setProgress(std::nullopt, 0, *language);
    EXPECT_FALSE(banner->showsBar());
    EXPECT_TRUE(banner->bytesText().isEmpty());

    // Units step by 1000, not 1024, and each number picks its own: 512 stays in bytes while 2048
    // becomes 2 kB. Kilobytes have no decimals, larger units have one, so 1'260'000 is 1.26 MB and
    // reads 1.3. Russian changes the unit names, the joining word and the decimal sign.
    const struct {
        qint64 sent, total;
        SupportedLanguage language;
        const char* text;
    } cases[] = {
        { 512, 2048, SupportedLanguage::english, "512 bytes of 2 kB" },
        { 1'260'000, 5'000'000, SupportedLanguage::english, "1.3 MB of 5.0 MB" },
        { 1'260'000, 5'000'000, SupportedLanguage::russian, "1,3 МБ из 5,0 МБ" },
        { 2'500'000'000, 4'200'000'000, SupportedLanguage::english, "2.5 GB of 4.2 GB" },
    };
    for (const auto& c : cases) {
        language->setLanguage(c.language);
        EXPECT_EQ(ImportProgressBanner::bytesText(c.sent, c.total, *language), QString::fromUtf8(c.text)) << c.text;
    }
}

} // namespace vell::test
