/*
 * Checks three widgets of the main window on their own, without the window or a service: the bulk
 * operation banner, the pane for several selected recordings and the view shown while a finished
 * recording is being completed. Each is given plain values and then read back through its
 * accessors, its signals or its geometry. The expected texts depend on the interface language, so
 * a test sets that before it makes a widget or asks for a message.
 */
#include "Core/AppSettings.h"
#include "Foundation/Defaults.h"
#include "Foundation/Text/LanguageManager.h"
#include "MainWindow/BulkSelectionDetailView.h"
#include "MainWindow/CompletedRecordingTransitionView.h"
#include "MainWindow/MainWindowBanners.h"
#include "UI/EmptyStateView.h"
#include "support/InterfaceLanguage.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

namespace vell::test {

TEST(BulkOperationBanner, MessagesAndTheBarFollowTheOperation)
{
    const InterfaceLanguage english(SupportedLanguage::english);
    // The operation's two numbers are the total and then the completed count: { 5, 1 } is one done
    // out of five.
    struct Case {
        LibraryBulkOperation operation;
        const char* message;
        bool bar;
    };
    // The bar needs both a total and a completed count above 0. So { 5, 0 } has none, and neither
    // has { 0, 3 }, where a maximum of 0 would make QProgressBar a busy indicator. Only a
    // permanent deletion counts along in its text; the other kinds name the total alone.
    const Case cases[] = {
        { { LibraryBulkOperationKind::deletingPermanently, 5, 0 }, "Deleting 5 recordings...", false },
        { { LibraryBulkOperationKind::deletingPermanently, 5, 1 }, "Deleting 1 of 5 recordings...", true },
        { { LibraryBulkOperationKind::movingToTrash, 3, 2 }, "Moving 3 recordings to Trash...", true },
        { { LibraryBulkOperationKind::moving, 4, 0 }, "Moving 4 recordings...", false },
        { { LibraryBulkOperationKind::restoring, 2, 2 }, "Restoring 2 recordings...", true },
        { { LibraryBulkOperationKind::moving, 0, 0 }, "Moving 0 recordings...", false },
        { { LibraryBulkOperationKind::moving, 0, 3 }, "Moving 0 recordings...", false },
    };
    LibraryBulkOperationBanner banner;
    // One banner goes through all cases, so a bar left over from the case before would show up as
    // a failure, as when { 3, 2 } is followed by { 4, 0 }.
    for (const Case& item : cases) {
        banner.setOperation(item.operation);
        EXPECT_EQ(banner.message(), QString::fromUtf8(item.message));
        EXPECT_EQ(banner.showsBar(), item.bar) << item.message;
        if (item.bar) {
            EXPECT_EQ(banner.bar()->maximum(), item.operation.totalCount) << item.message;
            EXPECT_EQ(banner.bar()->value(), item.operation.completedCount) << item.message;
        }
    }

    // The English object is still alive here; the language set last is the one the texts follow.
    const InterfaceLanguage russian(SupportedLanguage::russian);
    EXPECT_EQ(LibraryBulkOperationBanner::messageFor({ LibraryBulkOperationKind::deletingPermanently, 5, 1 }),
        QStringLiteral("Удаляем записи: 1 из 5..."));
    EXPECT_EQ(LibraryBulkOperationBanner::messageFor({ LibraryBulkOperationKind::movingToTrash, 3, 0 }),
        QStringLiteral("Перемещаем записи в корзину: 3..."));
}

TEST(BulkSelectionPane, TrashOffersRestoreAndDeleteOthersOfferTrash)
{
    const InterfaceLanguage english(SupportedLanguage::english);
    int restores = 0;
    int deletions = 0;
    int trashed = 0;
    // The counters are shared by the views passed in and captured by reference. They are declared
    // before the views, so they outlive them and their connections.
    auto listen = [&](BulkSelectionDetailView& view) {
        QObject::connect(&view, &BulkSelectionDetailView::restoreRequested, [&] { ++restores; });
        QObject::connect(&view, &BulkSelectionDetailView::permanentDeleteRequested, [&] { ++deletions; });
        QObject::connect(&view, &BulkSelectionDetailView::trashRequested, [&] { ++trashed; });
    };

    // The arguments are the number selected, whether the pane is for the trash, and whether an
    // operation is running.
    BulkSelectionDetailView inTrash(2, true, false);
    listen(inTrash);
    EXPECT_EQ(inTrash.emptyState()->title(), QStringLiteral("2 Recordings Selected"));
    EXPECT_EQ(inTrash.emptyState()->description(), QStringLiteral("Restore them or delete them permanently."));
    // A button that does not belong to the pane is not made at all, so its accessor gives null,
    // not a hidden button. Code using these accessors has to check for that.
    EXPECT_EQ(inTrash.trashButton(), nullptr);
    ASSERT_TRUE(inTrash.restoreButton() && inTrash.permanentDeleteButton());
    inTrash.restoreButton()->click();
    inTrash.permanentDeleteButton()->click();
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(deletions, 1);

    BulkSelectionDetailView elsewhere(3, false, false);
    listen(elsewhere);
    EXPECT_EQ(elsewhere.emptyState()->title(), QStringLiteral("3 Recordings Selected"));
    EXPECT_EQ(elsewhere.restoreButton(), nullptr);
    ASSERT_TRUE(elsewhere.trashButton());
    elsewhere.trashButton()->click();
    EXPECT_EQ(trashed, 1);

    BulkSelectionDetailView busy(2, true, true);
    EXPECT_FALSE(busy.restoreButton()->isEnabled());
    EXPECT_FALSE(busy.permanentDeleteButton()->isEnabled());

    const InterfaceLanguage russian(SupportedLanguage::russian);
    BulkSelectionDetailView russianPane(4, false, false);
    EXPECT_EQ(russianPane.emptyState()->title(), QStringLiteral("Выбрано записей: 4"));
}

TEST(CompletedRecordingTransition, DurationTranscriptAndNarrowHeader)
{
    const InterfaceLanguage english(SupportedLanguage::english);
    // Seconds are cut down, not rounded, and minutes do not turn into hours: 125.9 becomes 125,
    // which is 2 * 60 + 5, and 4503 is 75 * 60 + 3. Negative and NaN durations give zero; NaN has
    // to be caught before any conversion, as turning it into an integer is undefined in C++.
    const std::pair<double, const char*> durations[] = { { 125.9, "02:05" }, { 3600, "60:00" }, { 4503, "75:03" },
        { 0, "00:00" }, { -3, "00:00" }, { std::numeric_limits<double>::quiet_NaN(), "00:00" } };
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(CompletedRecordingTransitionView::durationText(seconds), QString::fromLatin1(text)) << seconds;

    // With no transcript text the view has a "finalizing" label in place of the text field, so
    // transcriptView() is null.
    CompletedRecordingContext context { QStringLiteral("r1"), QString(), 125.9, RecordingType::note };
    CompletedRecordingTransitionView waiting(context);
    EXPECT_EQ(waiting.transcriptView(), nullptr);
    auto* finalizing = waiting.findChild<QLabel*>(QStringLiteral("completed-recording-finalizing"));
    ASSERT_TRUE(finalizing);
    EXPECT_EQ(finalizing->text(), QStringLiteral("Finalizing transcript..."));
    EXPECT_EQ(waiting.typeLabel()->text(), QStringLiteral("Note"));
    EXPECT_EQ(waiting.durationLabel()->text(), QStringLiteral("02:05"));

    context.transcript = QStringLiteral("We agreed to ship on Friday.");
    CompletedRecordingTransitionView view(context);
    ASSERT_TRUE(view.transcriptView());
    EXPECT_TRUE(view.transcriptView()->isReadOnly());
    EXPECT_EQ(view.transcriptView()->toPlainText(), context.transcript);

    view.resize(900, 400);
    view.show();
    // The positions are only meaningful once the pending show, resize and layout events have been
    // handled, here and after the narrow resize.
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.isStacked());
    EXPECT_EQ(view.durationLabel()->y(), view.typeLabel()->y());
    // Wide: the duration shares a row with the type and starts past the right edge of the status.
    EXPECT_GT(view.durationLabel()->x(), view.statusLabel()->x() + view.statusLabel()->width());

    // Narrow: the duration and the type stand in one row under the status.
    view.resize(260, 400);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.isStacked());
    EXPECT_EQ(view.durationLabel()->y(), view.typeLabel()->y());
    EXPECT_GE(view.durationLabel()->y(), view.statusLabel()->y() + view.statusLabel()->height());
    EXPECT_GT(view.typeLabel()->x(), view.durationLabel()->x());
}

} // namespace vell::test
