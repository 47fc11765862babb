/*
 * Checks what a transcript row shows for different segments and that its speaker chip can assign a
 * person. Rows are built by make() from a small segment and an optional recording id; the id and a
 * non-empty label together decide between a chip and plain speaker text. The assignment test runs
 * against the fake service, so it waits for the people to load before it picks one and for the
 * reply before it checks the result.
 */
#include "Design/DesignSystem.h"
#include "Recording/RecordingViewFixture.h"
#include "Recording/SegmentRowView.h"

#include <QLabel>

using namespace vell;
using namespace vell::test;

namespace {
Segment segment(std::optional<std::int64_t> startMs, std::optional<std::string> rawLabel,
    std::optional<std::string> speaker = std::nullopt)
{
    Segment s;
    s.id = "s1";
    s.startMs = startMs;
    s.rawLabel = std::move(rawLabel);
    s.speaker = std::move(speaker);
    // The tags are there to show up literally: a label that interpreted rich text would hide them.
    s.content = "What was said <b>here</b>";
    return s;
}
} // namespace

class SegmentRowTest : public RecordingViewFixture {
protected:
    std::unique_ptr<SegmentRowView> make(
        Segment s, std::optional<QString> recordingId, SpeakerChipView::AssignedHandler handler = nullptr)
    {
        return std::make_unique<SegmentRowView>(
            std::move(s), std::move(recordingId), std::move(handler), environment());
    }
};

TEST_F(SegmentRowTest, StartTimeIsMinutesAndSecondsWithoutHours)
{
    // Minutes run past 59 instead of turning into hours: 3'725'000 ms is 3725 s, which is 62
    // minutes and 5 seconds. A missing start differs from a start of 0, which is a real time.
    const std::pair<std::optional<std::int64_t>, const char*> cases[] = {
        { std::nullopt, "--:--" },
        { 754'321, "12:34" },
        { 3'725'000, "62:05" },
        { 0, "00:00" },
    };
    // The row is a temporary that lives until the end of the whole expression, long enough for its
    // label to be read.
    for (const auto& [start, shown] : cases)
        EXPECT_EQ(make(segment(start, "speaker_1"), QStringLiteral("r1"))->startTime()->text(), QLatin1String(shown));
}

TEST_F(SegmentRowTest, SpeakerIsAChipOnlyForAKnownRecordingWithALabel)
{
    auto withChip = make(segment(0, std::nullopt, "speaker_2"), QStringLiteral("r1"));
    ASSERT_NE(withChip->speakerChip(), nullptr);
    EXPECT_EQ(withChip->speakerChip()->assignableRawLabel(), QStringLiteral("speaker_2"));
    // The text is shown as written and can be selected.
    EXPECT_EQ(withChip->content()->text(), QStringLiteral("What was said <b>here</b>"));
    EXPECT_EQ(withChip->content()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(withChip->content()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(withChip->content()->wordWrap());

    // A present but empty raw label does not fall back to the speaker.
    auto emptyRaw = make(segment(0, "", "speaker_2"), QStringLiteral("r1"));
    // The empty string counts as the label to assign, and an empty label cannot be assigned, so
    // the row falls back to text although speaker is set.
    EXPECT_EQ(emptyRaw->speakerChip(), nullptr);
    ASSERT_NE(emptyRaw->speakerText(), nullptr);

    // Without a recording the speaker is accent-coloured text.
    Segment named = segment(0, "speaker_1");
    named.displayName = "Anna";
    auto plain = make(named, std::nullopt);
    EXPECT_EQ(plain->speakerChip(), nullptr);
    EXPECT_EQ(plain->speakerText()->text(), QStringLiteral("Anna"));
    EXPECT_FALSE(plain->speakerText()->isHidden());
    EXPECT_EQ(plain->speakerText()->palette().color(QPalette::WindowText), design::accent(plain->palette()));

    // No usable label: the time alone.
    auto bare = make(segment(0, std::nullopt), std::nullopt);
    EXPECT_TRUE(bare->speakerText()->isHidden());
}

TEST_F(SegmentRowTest, ARowWithoutAHandlerStillAssigns)
{
    fake.on("GET", "/api/people").reply(200, peopleJson({ { "a", "Anna" } }));
    fake.on("POST", "/api/recordings/r1/assign-speaker").reply(200, detailJson("r1"));
    auto row = make(segment(0, "speaker_1"), QStringLiteral("r1"));
    SpeakerChipView& chip = *row->speakerChip();
    chip.click();
    // The click only starts the load. front() on a list that is still empty would be undefined, so
    // the people must have arrived first.
    ASSERT_TRUE(FakeService::waitUntil([&] { return chip.people().size() == 1; }));
    chip.assignPerson(chip.people().front());
    // With no handler to count calls, the end of the working state is the sign that the reply was
    // handled.
    ASSERT_TRUE(FakeService::waitUntil([&] { return !chip.isWorking(); }));
    EXPECT_EQ(fake.requests("POST", "/api/recordings/r1/assign-speaker").size(), 1);
    EXPECT_FALSE(chip.isPopoverPresented());

    // Declared before the row whose handler refers to it, so it outlives that row.
    int received = 0;
    auto handled = make(segment(0, "speaker_1"), QStringLiteral("r1"), [&](const RecordingDetail&) { ++received; });
    SpeakerChipView& second = *handled->speakerChip();
    second.click();
    ASSERT_TRUE(FakeService::waitUntil([&] { return second.people().size() == 1; }));
    second.assignPerson(second.people().front());
    ASSERT_TRUE(FakeService::waitUntil([&] { return received == 1; }));
}
