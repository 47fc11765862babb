/*
 * Checks the transcript list from the model's roles up to the widgets the view lays over its rows.
 * The fixture builds a model under a model tester, and show() fills it and places a view in a host
 * widget. Rows are normally painted by a delegate; a speaker chip or a selectable text label
 * exists only for a row in use and covers that part of the row. New rows enter through
 * replaceRows(), which signals only what differs, and the view drops, keeps or moves its chips
 * accordingly. The recording id decides whether chips are offered at all.
 */
#include "Library/TranscriptSegmentsModel.h"
#include "Library/TranscriptSegmentsView.h"
#include "Recording/RecordingViewFixture.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QVBoxLayout>

using namespace vell;
using namespace vell::test;

namespace {

// An absent raw label and an empty one are different inputs, hence the optionals: with
// std::nullopt the speaker is used instead, with "" it is not. Lists of several rows pass their
// own ids, since the default is the same for each call.
Segment segment(std::optional<std::int64_t> startMs, std::optional<std::string> rawLabel,
    std::optional<std::string> speaker = std::nullopt, std::string id = "s1")
{
    Segment s;
    s.id = std::move(id);
    s.startMs = startMs;
    s.rawLabel = std::move(rawLabel);
    s.speaker = std::move(speaker);
    // The tags would vanish from any place that treated the text as rich text, so comparing
    // against this string shows that it is kept literal.
    s.content = "What was said <b>here</b>";
    return s;
}

} // namespace

class TranscriptSegmentsTest : public RecordingViewFixture {
protected:
    void SetUp() override
    {
        // The base must be set up first, because the model is built from the language object on
        // the next line.
        RecordingViewFixture::SetUp();
        model = std::make_unique<TranscriptSegmentsModel>(*language);
        // Attached while the model is still empty, so each later change in a test is checked too,
        // and a breach of the item model rules ends the run.
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // A shown list of the segments, as wide as a page.
    std::unique_ptr<TranscriptSegmentsView> show(std::vector<Segment> segments, std::optional<QString> recordingId)
    {
        model->setRecordingId(std::move(recordingId));
        model->replaceRows(std::move(segments));
        // The view is a child of this host and is also owned by the returned pointer. The caller's
        // pointer has to go first, which detaches the view from the host. Calling show() again
        // while an earlier view is alive would delete that view through its old host and leave the
        // earlier pointer dangling.
        host = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(host.get());
        auto view = std::make_unique<TranscriptSegmentsView>(*model, environment(), host.get());
        column->addWidget(view.get());
        // The stretch takes the spare height, so the list keeps the height its rows need and tests
        // can compare it.
        column->addStretch(1);
        host->resize(600, 800);
        host->show();
        // Returns once the list has a real height, since rectangles are not useful before layout.
        // The check is non-fatal because a fatal one cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->height() > 10; }));
        return view;
    }

    QVariant role(int row, int which) const { return model->index(row).data(which); }

    std::unique_ptr<TranscriptSegmentsModel> model;
    // Declared after the model it watches, so it is destroyed before it.
    std::unique_ptr<QAbstractItemModelTester> tester;
    // Holds the shown list as the page does; it goes after the list.
    std::unique_ptr<QWidget> host;
};

TEST_F(TranscriptSegmentsTest, StartTimeIsMinutesAndSecondsWithoutHours)
{
    // An unknown start differs from a start at 0. 754'321 ms is 754 whole seconds, 12 * 60 + 34,
    // with the rest dropped. 3'725'000 ms is 62 * 60 + 5 seconds, so the minutes run past 59 and
    // do not roll over into hours.
    const std::pair<std::optional<std::int64_t>, const char*> cases[] = {
        { std::nullopt, "--:--" },
        { 754'321, "12:34" },
        { 3'725'000, "62:05" },
        { 0, "00:00" },
    };
    for (const auto& [start, shown] : cases) {
        model->resetTo({ segment(start, "speaker_1") });
        EXPECT_EQ(role(0, TranscriptSegmentsModel::kStartTimeRole).toString(), QLatin1String(shown));
    }
}

TEST_F(TranscriptSegmentsTest, ALiveLanguageSwitchWordsTheShownSpeakersAgain)
{
    auto view = show({ segment(0, std::nullopt, "speaker_2") }, std::nullopt);
    EXPECT_EQ(role(0, TranscriptSegmentsModel::kSpeakerRole).toString(), QStringLiteral("Speaker 2"));
    // Created after the list is shown, so it records only what the language switch causes.
    QSignalSpy reworded(model.get(), &QAbstractItemModel::dataChanged);
    language->setLanguage(SupportedLanguage::russian, *defaults);
    EXPECT_FALSE(reworded.isEmpty()) << "the list is told to paint its rows again";
    EXPECT_EQ(role(0, TranscriptSegmentsModel::kSpeakerRole).toString(), QStringLiteral("Говорящий 2"));
    EXPECT_EQ(view->accessibleName(), QStringLiteral("Расшифровка"));
    language->setLanguage(SupportedLanguage::english, *defaults);
}

TEST_F(TranscriptSegmentsTest, SpeakerIsAChipOnlyForAKnownRecordingWithALabel)
{
    Segment named = segment(0, "speaker_1", std::nullopt, "named");
    named.displayName = "Anna";
    named.personId = "p1";
    // Row by row: 0 has only a speaker, 1 has an empty raw label beside a speaker, 2 is named and
    // has a person, 3 has neither label. The rows stay the same while the recording id changes, so
    // the id alone accounts for the chips that appear.
    model->replaceRows({ segment(0, std::nullopt, "speaker_2", "chip"), segment(0, "", "speaker_2", "emptyRaw"), named,
        segment(0, std::nullopt, std::nullopt, "bare") });

    // Without a recording no row offers a chip; a named speaker is text.
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_FALSE(role(row, TranscriptSegmentsModel::kHasChipRole).toBool()) << row;
    EXPECT_EQ(role(2, TranscriptSegmentsModel::kSpeakerRole).toString(), QStringLiteral("Anna"));
    // No usable label: the time alone.
    EXPECT_FALSE(role(3, TranscriptSegmentsModel::kSpeakerRole).isValid());

    model->setRecordingId(QStringLiteral("r1"));
    EXPECT_TRUE(role(0, TranscriptSegmentsModel::kHasChipRole).toBool());
    // A present but empty raw label does not fall back to the speaker.
    EXPECT_FALSE(role(1, TranscriptSegmentsModel::kHasChipRole).toBool());
    EXPECT_TRUE(role(2, TranscriptSegmentsModel::kHasChipRole).toBool());
    EXPECT_TRUE(role(2, TranscriptSegmentsModel::kAssignedRole).toBool());
    EXPECT_FALSE(role(3, TranscriptSegmentsModel::kHasChipRole).toBool());
    // The text is shown as written, and read out with the speaker and time.
    EXPECT_EQ(role(0, Qt::DisplayRole).toString(), QStringLiteral("What was said <b>here</b>"));
    EXPECT_EQ(role(2, Qt::AccessibleTextRole).toString(), QStringLiteral("Anna, 00:00, What was said <b>here</b>"));

    // The rows go back in unchanged, as a copy made for the argument, so the indexes used above
    // still hold.
    auto view = show(model->rows(), QStringLiteral("r1"));
    // chipFor() creates the button when the row may have one, and gives null for a row that may
    // not; existingChip() only looks one up.
    SpeakerChipView* chip = view->chipFor(0);
    ASSERT_NE(chip, nullptr);
    // Row 0 has no raw label, so the label to assign is taken from its speaker.
    EXPECT_EQ(chip->assignableRawLabel(), QStringLiteral("speaker_2"));
    EXPECT_EQ(view->chipFor(1), nullptr);
    EXPECT_EQ(view->chipFor(3), nullptr);
    // The chip sits where the row draws it.
    EXPECT_EQ(chip->geometry().topLeft(), view->chipRect(0).topLeft());

    // The text under the pointer is shown as written, and can be selected.
    ASSERT_TRUE(view->overlayText(2));
    QLabel* text = view->textOverlay();
    EXPECT_EQ(text->text(), QStringLiteral("What was said <b>here</b>"));
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(text->wordWrap());
    EXPECT_TRUE(view->visualRect(model->index(2)).contains(text->geometry()));
    EXPECT_TRUE(view->isTextOverlaid(2));
    // A change of that row takes it away.
    std::vector<Segment> next = model->rows();
    next[2].content = "Other words";
    // The text label showed the old words, so it is removed and not left over a row that now says
    // something else.
    model->replaceRows(next);
    EXPECT_FALSE(view->isTextOverlaid(2));
}

// The rows' delegate paints from the row's roles alone, so a proxy that
// shows the rows in another order paints each segment as the list does,
// with the parts a chip button or the selectable text covers left to them.
TEST_F(TranscriptSegmentsTest, ARowPaintsTheSameThroughAProxyInAnotherOrder)
{
    // Starts of 0, 1, 2 and 3 seconds give distinct start texts, "00:00" to "00:03", whose text
    // order is also their time order.
    std::vector<Segment> segments;
    for (int i = 0; i < 4; ++i) {
        Segment row = segment(i * 1000, "speaker_1", std::nullopt, "s" + std::to_string(i));
        row.content = "Words of row " + std::to_string(i);
        segments.push_back(row);
    }
    auto view = show(segments, QStringLiteral("r1"));
    // Row 1 gets a chip and row 2 a text label, so the loop below compares one row of each covered
    // kind.
    ASSERT_NE(view->chipFor(1), nullptr);
    ASSERT_TRUE(view->overlayText(2));

    QSortFilterProxyModel proxy;
    proxy.setSourceModel(model.get());
    proxy.setSortRole(TranscriptSegmentsModel::kStartTimeRole);
    proxy.sort(0, Qt::DescendingOrder);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);

    QAbstractItemDelegate* delegate = view->itemDelegate();
    // Paints one row into its own image. The state is plain enabled, so selection, hover or focus
    // cannot make two images differ, and the size hint is asked for with the view's own width
    // before the rectangle is moved to the origin.
    const auto painted = [&](const QModelIndex& index) {
        QStyleOptionViewItem option;
        option.initFrom(view.get());
        option.state = QStyle::State_Enabled;
        option.rect = QRect(QPoint(0, 0), delegate->sizeHint(option, index));
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate->paint(&painter, option, index);
        painter.end();
        return image;
    };
    // The middle rows: each has a row below it in either order.
    for (int row : { 1, 2 }) {
        SCOPED_TRACE(row);
        const QModelIndex source = model->index(row);
        const QModelIndex shown = proxy.mapFromSource(source);
        // Descending order mirrors the four rows: source row 1 is shown at 2 and source row 2 at
        // 1. A delegate that used the proxy's row number to look into the source model would paint
        // the wrong segment here.
        ASSERT_EQ(shown.row(), 3 - row);
        EXPECT_EQ(shown.data(TranscriptSegmentsModel::kIdRole), source.data(TranscriptSegmentsModel::kIdRole));
        EXPECT_EQ(painted(shown), painted(source));
    }
    // The row paints its text again once the selectable copy moved on.
    const QImage covered = painted(model->index(2));
    ASSERT_TRUE(view->overlayText(0));
    EXPECT_NE(painted(model->index(2)), covered);
}

TEST_F(TranscriptSegmentsTest, ClickingAChipAssignsTheSpeakerAndReportsTheNewDetail)
{
    // Both replies have to be registered before the click, because opening the chip already asks
    // for the people.
    fake.on("GET", "/api/people").reply(200, peopleJson({ { "a", "Anna" } }));
    fake.on("POST", "/api/recordings/r1/assign-speaker").reply(200, detailJson("r1"));
    auto view = show({ segment(0, "speaker_1", std::nullopt, "s1"), segment(3000, "speaker_2", std::nullopt, "s2") },
        QStringLiteral("r1"));
    QSignalSpy assigned(view.get(), &TranscriptSegmentsView::speakerAssigned);
    EXPECT_EQ(view->chipCount(), 0) << "chips are made where they are used";

    // No chip exists yet, so the click goes to the viewport at the place where the row draws its
    // speaker, and the view makes the chip and opens it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->chipRect(1).center());
    SpeakerChipView* chip = view->existingChip(1);
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->isPopoverPresented());
    EXPECT_EQ(presenter.shownPopover, chip->popover());
    // The people arrive with a reply after the popover opens; front() below needs that one entry.
    ASSERT_TRUE(FakeService::waitUntil([&] { return chip->people().size() == 1; }));
    chip->assignPerson(chip->people().front());
    ASSERT_TRUE(FakeService::waitUntil([&] { return assigned.size() == 1; }));
    EXPECT_EQ(fake.requests("POST", "/api/recordings/r1/assign-speaker").size(), 1);
    // Done with, the chip goes again and the row draws its speaker itself.
    ASSERT_TRUE(FakeService::waitUntil([&] { return view->chipCount() == 0; }));

    // The keyboard opens the chip of the current row.
    view->setFocus();
    view->setCurrentIndex(model->index(0));
    QTest::keyClick(view.get(), Qt::Key_Space);
    ASSERT_NE(view->existingChip(0), nullptr);
    EXPECT_TRUE(view->existingChip(0)->isPopoverPresented());
}

TEST_F(TranscriptSegmentsTest, ANewTranscriptChangesOnlyTheRowsThatShowSomethingElse)
{
    auto view = show({ segment(0, "speaker_1", std::nullopt, "s1"), segment(1000, "speaker_1", std::nullopt, "s2"),
                         segment(2000, "speaker_2", std::nullopt, "s3") },
        QStringLiteral("r1"));
    // Kept to measure how much the list grows when a row's text gets longer.
    const int laidOut = view->height();
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    // Chips are made on rows 1 and 2 beforehand, so that one can be seen to go and the other to
    // stay.
    ASSERT_NE(view->chipFor(1), nullptr);
    ASSERT_NE(view->chipFor(2), nullptr);

    // The speaker of the second row is named: that row alone changes, and its
    // chip, which showed the old name, goes.
    std::vector<Segment> next = model->rows();
    next[1].displayName = "Anna";
    next[1].personId = "p1";
    next[2].endMs = 2500; // not shown
    // Two segments differ but one change is counted: row 1 shows a new name, while the end time of
    // row 2 appears nowhere in its row. That is why the chip of row 2 survives.
    const ui::RowChanges changes = model->replaceRows(next);
    EXPECT_EQ(changes.changed, 1);
    EXPECT_EQ(reset.size(), 0);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(view->existingChip(1), nullptr);
    EXPECT_NE(view->existingChip(2), nullptr);
    EXPECT_EQ(role(1, TranscriptSegmentsModel::kSpeakerRole).toString(), QStringLiteral("Anna"));

    // A longer text makes its row taller; new lines are inserted.
    next = model->rows();
    // 400 letters in groups of five become 80 times "word ", still 400 characters but with spaces
    // to wrap at.
    next[0].content
        = QString(400, QLatin1Char('w')).replace(QStringLiteral("wwwww"), QStringLiteral("word ")).toStdString();
    // An id the model has not seen, at the end of the list, must arrive as one insertion and not
    // as a reset.
    next.push_back(segment(3000, "speaker_1", std::nullopt, "s4"));
    model->replaceRows(next);
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(reset.size(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->height() > laidOut + 40; }));
    // Row 0 grew, so row 2 now sits lower, and its chip must have been placed again to match.
    EXPECT_EQ(view->existingChip(2)->geometry().topLeft(), view->chipRect(2).topLeft())
        << "the chip moved with its row";
}

TEST_F(TranscriptSegmentsTest, SelectedRowsAreCopiedAsTheTranscriptIs)
{
    // The starts read 00:00, 01:05 and 01:10, so each line of the copied text can be traced to its
    // row by the time alone.
    auto view = show({ segment(0, "speaker_1", std::nullopt, "s1"), segment(65'000, "speaker_2", std::nullopt, "s2"),
                         segment(70'000, "speaker_1", std::nullopt, "s3") },
        QStringLiteral("r1"));
    QSignalSpy copied(view.get(), &TranscriptSegmentsView::copyRequested);
    view->setFocus();
    // Selected last row first on purpose: the copied text still begins with row 0, so it follows
    // the order of the transcript, not the order of selection.
    view->selectionModel()->select(model->index(2), QItemSelectionModel::Select);
    view->selectionModel()->select(model->index(0), QItemSelectionModel::Select);
    QTest::keySequence(view.get(), QKeySequence::Copy);
    ASSERT_EQ(copied.size(), 1);
    const QString text = copied[0][0].toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Speaker 1, 00:00] What was said"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[Speaker 1, 01:10]"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("01:05"))) << "only the selected rows";

    // Nothing selected, nothing copied.
    view->clearSelection();
    // The count stays at 1 because an empty selection sends no signal at all, not one with empty
    // text.
    QTest::keySequence(view.get(), QKeySequence::Copy);
    EXPECT_EQ(copied.size(), 1);
}
