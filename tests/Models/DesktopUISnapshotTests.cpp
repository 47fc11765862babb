/*
 * Checks a snapshot of on-screen elements: the text summary built from it, lookup of one element
 * and its JSON form. The summary has one line per kept element, made of the element's index, its
 * role and, if anything remains after trimming, its quoted title. Lookup goes by position in the
 * list, which is a different number from the index shown in the summary.
 */
#include "Models/DesktopUISnapshot.h"
#include "Models/RecordsTestHelpers.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

using recordstest::decodeFailure;

TEST(DesktopUISnapshotTest, SummaryTextListsTrimmedAndShortenedTitles)
{
    struct Case {
        std::string title;
        int maxTitleLength;
        std::string line;
    };
    // Titles are trimmed before they are measured. "  Settings  " becomes eight characters, is cut
    // to "Set" at a limit of 3 and gets an ellipsis, which is not counted in the limit. "Set" is
    // exactly at the limit and stays whole. A limit of zero or below leaves just the ellipsis, and
    // a title of whitespace alone loses its quotes too.
    const Case cases[] = {
        { "Save", 80, "4: AXButton \"Save\"" },
        { "", 80, "4: AXButton" },
        { " \n\t ", 80, "4: AXButton" },
        { "  Settings  ", 3, "4: AXButton \"Set\u2026\"" },
        { "Set", 3, "4: AXButton \"Set\"" },
        { "Settings", 0, "4: AXButton \"\u2026\"" },
        { "Settings", -5, "4: AXButton \"\u2026\"" },
        // User-perceived characters: an accented letter written with a
        // combining mark counts once.
        { "Cafe\u0301 au lait", 4, "4: AXButton \"Cafe\u0301\u2026\"" },
        { "\U0001F44D\U0001F3FDok", 1, "4: AXButton \"\U0001F44D\U0001F3FD\u2026\"" },
    };
    for (const auto& c : cases) {
        // The single element sits at position 0 but has index 4, so the expected lines prove that
        // the element's own index is printed.
        const DesktopUISnapshot snapshot { "App", { { 4, "AXButton", c.title, true } } };
        EXPECT_EQ(snapshot.summaryText(c.maxTitleLength, false), c.line) << c.title;
    }
}

TEST(DesktopUISnapshotTest, SummaryTextJoinsKeptLinesAndCanSkipInertOnes)
{
    const DesktopUISnapshot snapshot { std::nullopt,
        { { 1, "AXStaticText", "Hello", false }, { 2, "AXButton", "OK", true }, { 3, "AXTextField", "", true } } };
    EXPECT_EQ(snapshot.summaryText(80, false), "1: AXStaticText \"Hello\"\n2: AXButton \"OK\"\n3: AXTextField");
    // Skipping inert elements does not renumber the rest: the lines still start with 2 and 3.
    // Newlines stand between lines, with none at the end.
    EXPECT_EQ(snapshot.summaryText(80, true), "2: AXButton \"OK\"\n3: AXTextField");
    const DesktopUISnapshot inert { std::nullopt, { { 1, "AXStaticText", "Hello", false } } };
    EXPECT_EQ(inert.summaryText(80, true), "");
}

TEST(DesktopUISnapshotTest, ElementIsByListPosition)
{
    const DesktopUISnapshot snapshot { std::nullopt, { { 7, "AXButton", "A", true }, { 9, "AXButton", "B", true } } };
    // Position 1 holds the element whose index is 9. Positions past the end or below zero give an
    // empty optional.
    EXPECT_EQ(snapshot.element(1)->index, 9);
    EXPECT_EQ(snapshot.element(2), std::nullopt);
    EXPECT_EQ(snapshot.element(-1), std::nullopt);
}

TEST(DesktopUISnapshotTest, Coding)
{
    EXPECT_EQ(json::encode(DesktopUISnapshot {}), R"({"elements":[]})");
    EXPECT_EQ(json::encode(DesktopUISnapshot { "Files", { { 0, "AXButton", "Open", true } } }),
        R"({"app":"Files","elements":[{"index":0,"role":"AXButton","title":"Open","actionable":true}]})");
    EXPECT_EQ(json::decode<DesktopUISnapshot>(R"({"elements":[]})"), DesktopUISnapshot {});
    // Each element must have a title key, even though the summary can do without title text.
    EXPECT_EQ(decodeFailure<DesktopUISnapshot>(R"({"elements":[{"index":0,"role":"r","actionable":true}]})").path(),
        "elements[0].title");
    decodeFailure<DesktopUISnapshot>(R"({"app":"x"})");
}

} // namespace
} // namespace vell
