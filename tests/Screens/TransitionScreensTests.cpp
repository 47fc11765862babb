// The main window through what a user does in it, at the size it first takes
// on a 1024x700 screen and at its default size: a recording started, stopped
// and completed (its completed view, then its page), Ask Vell opened from
// the inbox and a question asked, the import's file dialog opened, and a
// section changed during each. The window never grows past the size it was
// given, whatever page shows on the way, and each screen is looked over by
// faultsOf() (see ScreensTests.cpp).
#include "Client/RecordingsClient.h"
#include "Core/RecorderOperations.h"
#include "Core/RecorderState.h"
#include "MainWindow/MainView.h"
#include "Screens/ScreensFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace vell;
using namespace vell::test;
using namespace vell::test::screens;

namespace {

// A recorder whose stop is held, as a real one stays saving while the last
// audio goes up, until the test lets it end.
class HeldRecorder final : public RecorderOperations {
public:
    HeldRecorder(RecorderState& recorder, QString recordingId)
        : m_recorder(recorder)
        , m_recordingId(std::move(recordingId))
    {
    }
    QCoro::Task<void> startRecording(
        APIClient&, RecordingType type, RecordingInputSource, std::optional<QString>) override
    {
        m_recorder.setCurrentRecordingId(m_recordingId);
        m_recorder.setRecordingType(type);
        m_recorder.setPhase(RecordingPhase::recording);
        co_return;
    }
    QCoro::Task<void> stopRecording() override
    {
        m_recorder.setPhase(RecordingPhase::finalizing);
        co_return;
    }
    QCoro::Task<void> pauseRecording() override { co_return; }
    QCoro::Task<void> resumeRecording() override { co_return; }
    QCoro::Task<void> discardRecording() override { co_return; }
    void resetSession() override { m_recorder.setCurrentRecordingId(std::nullopt); }

private:
    RecorderState& m_recorder;
    QString m_recordingId;
};

QFileDialog* openFileDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

TEST_F(MainWindowScreens, TheWindowKeepsItsSizeThroughRecordingAskingAndImporting)
{
    signIn();
    const auto recordings
        = run(state->apiClient().recordings().listRecordings(0, 50, std::nullopt, std::nullopt, false));
    ASSERT_FALSE(recordings.empty());
    const QString recordingId = QString::fromStdString(recordings.front().id);
    run(state->apiClient().recordings().updateRecording(recordingId, realLengthTitle(), std::nullopt));
    QTemporaryDir files(QStringLiteral("/tmp/vd-XXXXXX"));
    ASSERT_TRUE(files.isValid());
    ASSERT_TRUE(QDir(files.path()).mkdir(QStringLiteral("meetings")));
    for (const char* file : { "memo.mp3", "call.wav" }) {
        QFile audio(files.filePath(QString::fromLatin1(file)));
        ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
        audio.write(file);
    }
    HeldRecorder held(*recorder, recordingId);
    recorder->setOperations(&held);
    using Kind = SidebarSection::Kind;
    for (const Variant& variant : allVariants(true)) {
        if (variant.smallest)
            continue;
        apply(variant);
        auto window = showWindow(variant);
        const QSize firstSize = firstWindowSize(variant);
        MainView* main = window->mainView();
        ASSERT_NE(main, nullptr);
        const std::string name = variant.name().toStdString();

        // Runs the event loop until `done` (at most `ms`), looking at the
        // window every few milliseconds: it never grows, nor asks to, on
        // any page shown meanwhile, however briefly.
        QStringList growth;
        const auto watch = [&](const char* step, int ms, const std::function<bool()>& done = {}) {
            QElapsedTimer timer;
            timer.start();
            bool grew = false;
            while (timer.elapsed() < ms && !(done && done())) {
                QTest::qWait(5);
                const int asked = window->minimumSizeHint().expandedTo(window->minimumSize()).width();
                if (!grew && (window->width() > firstSize.width() || asked > firstSize.width())) {
                    grew = true;
                    growth << QStringLiteral("%1, on the page \"%2\": the window is %3 px wide and asks %4, "
                                             "more than its %5 (%6)")
                                  .arg(QLatin1String(step), main->detailContentKind(), QString::number(window->width()),
                                      QString::number(asked), QString::number(firstSize.width()),
                                      widerThan(*window, firstSize.width() / 3).join(QStringLiteral("; ")));
                }
            }
            return !done || done();
        };
        // The inbox's list column keeps one width whatever its detail shows.
        std::map<int, QString> listWidths;
        const auto look = [&](const QString& screen) {
            inspect(screen, variant, *window, QSize(1200, 800));
            if (const auto* list = window->findChild<QWidget*>(QStringLiteral("mac-inbox-list-column"));
                list && list->isVisible())
                listWidths.emplace(list->width(), screen);
        };
        // A change of section and back, watched.
        const auto changeSectionAndBack = [&](const char* step, Kind to, Kind back) {
            main->setSelectedSection(SidebarSection::of(to));
            watch(step, 200);
            main->setSelectedSection(SidebarSection::of(back));
            watch(step, 200);
        };

        main->setSelectedSection(SidebarSection::of(Kind::inbox));
        watch("the inbox", 300);

        // A recording started, with a transcript of real length coming in.
        run(state->startRecording(RecordingType::meeting, RecordingInputSource::dual, std::nullopt));
        recorder->setDuration(6);
        recorder->updateTranscript(0,
            QStringLiteral("Thanks for joining. ").repeated(3) + realLengthTitle()
                + QStringLiteral(": the research team has finished the interviews."),
            QStringLiteral("and the next item on the agenda is the pricing page"), QStringLiteral(" "));
        watch("recording", 200);
        look(QStringLiteral("walk-recording"));
        changeSectionAndBack("recording, another section", Kind::allRecordings, Kind::inbox);

        // Stopped: saving while the last audio goes up.
        run(state->stopRecording());
        watch("stopped", 200);
        look(QStringLiteral("walk-recording-stopped"));
        changeSectionAndBack("stopped, another section", Kind::settings, Kind::inbox);

        // Saved: the completed view, then the recording's own page.
        recorder->setPhase(RecordingPhase::idle);
        if (main->detailContentKind() == QLatin1String("transition"))
            look(QStringLiteral("walk-recording-completed"));
        const auto pageLoaded = [&] {
            const auto* page = window->findChild<QWidget*>(QStringLiteral("recording-detail-page"));
            const auto* date = page ? page->findChild<QWidget*>(QStringLiteral("recording-date")) : nullptr;
            return page && page->isVisible() && date && date->isVisible();
        };
        EXPECT_TRUE(watch("completed", 10000, pageLoaded)) << name << ": the recording's page did not open";
        watch("completed", 150);
        look(QStringLiteral("walk-recording-page"));
        changeSectionAndBack("the recording's page, another section", Kind::allRecordings, Kind::inbox);

        // Ask Vell from the inbox's "+" menu: the empty thread's suggestions,
        // then a question asked and answered.
        auto* ask = window->findChild<QAction*>(QStringLiteral("mac-inbox-menu-ask"));
        ASSERT_NE(ask, nullptr);
        ask->trigger();
        const auto chatShown = [&] {
            const auto* suggestion = window->findChild<QAbstractButton*>(QStringLiteral("vell-suggestion-1"));
            return suggestion && suggestion->isVisible();
        };
        ASSERT_TRUE(watch("Ask Vell", 10000, chatShown)) << name << ": Ask Vell did not open";
        watch("Ask Vell", 150);
        look(QStringLiteral("walk-ask"));
        auto* suggestion = window->findChild<QAbstractButton*>(QStringLiteral("vell-suggestion-2"));
        auto* send = window->findChild<QAbstractButton*>(QStringLiteral("vell-send-button"));
        ASSERT_TRUE(suggestion && send);
        suggestion->setFocus(Qt::TabFocusReason);
        watch("a suggestion focused", 100);
        look(QStringLiteral("walk-ask-suggestion-focused"));
        suggestion->click();
        ASSERT_TRUE(watch("a suggestion chosen", 2000, [&] { return send->isEnabled(); }));
        send->click();
        // Answered once Ask shows again in place of Stop, the answer among
        // the thread's messages.
        const auto answered = [&] {
            const auto rows = window->findChildren<QWidget*>(QStringLiteral("vell-message-text"));
            return send->isVisible()
                && std::count_if(rows.begin(), rows.end(), [](const QWidget* row) { return row->isVisible(); }) >= 2;
        };
        EXPECT_TRUE(watch("a question asked", 10000, answered)) << name << ": no answer came";
        watch("a question asked", 200);
        look(QStringLiteral("walk-ask-answered"));
        changeSectionAndBack("Ask Vell, another section", Kind::settings, Kind::inbox);
        look(QStringLiteral("walk-ask-back"));

        // The import's file dialog, over the window, and a section changed
        // while it is open.
        Q_EMIT events.importAudioFileRequested();
        ASSERT_TRUE(watch("the import", 5000, [] { return openFileDialog() != nullptr; }))
            << name << ": the file dialog did not open";
        QFileDialog* dialog = openFileDialog();
        // A folder of our own: what the folder the run started in holds
        // says nothing of the dialog.
        dialog->setDirectory(files.path());
        watch("the import", 200);
        inspect(QStringLiteral("walk-import-dialog"), variant, *dialog, dialog->size(), false);
        main->setSelectedSection(SidebarSection::of(Kind::allRecordings));
        watch("the import, another section", 200);
        dialog->reject();
        watch("the import, cancelled", 200, [] { return openFileDialog() == nullptr; });
        look(QStringLiteral("walk-import-cancelled"));

        for (const QString& fault : growth)
            ADD_FAILURE() << name << ": " << fault.toStdString();
        if (listWidths.size() > 1) {
            QStringList widths;
            for (const auto& [width, screen] : listWidths)
                widths << QStringLiteral("%1 px on %2").arg(QString::number(width), screen);
            ADD_FAILURE() << name << ": the inbox's list column changes width: "
                          << widths.join(QStringLiteral(", ")).toStdString();
        }
        window.reset();
        composition.reset();
        settle();
    }
    recorder->setOperations(operations.get());
}
