/*
 * Checks by table how splitRead cuts UTF-8 text at two offsets into the parts before, between and
 * after them. The claimed length tells which unit the offsets are in, and a row without parts
 * expects a refusal.
 */
#include "Platform/SplitRead.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

TEST(SplitRead, CutsInTheUnitsTheToolkitCountedNeverInsideACharacter)
{
    struct Case {
        const char* name;
        QString text;
        std::int64_t length, first, second;
        std::optional<std::array<QString, 3>> parts;
    };
    const QString face = QStringLiteral("\U0001F600"); // one code point, two UTF-16 units, four UTF-8 bytes
    // Five code points, seven UTF-16 units and eleven UTF-8 bytes. Length 5 therefore makes offset
    // 2 fall after the first face, while length 7 puts the same offset between its surrogates, and
    // length 9 matches neither count.
    const QString faces = QStringLiteral("a") + face + QStringLiteral("b") + face + QStringLiteral("c");
    using Parts = std::array<QString, 3>;
    const Case cases[] = {
        { "ascii caret", QStringLiteral("hello world"), 11, 5, 5,
            Parts { QStringLiteral("hello"), {}, QStringLiteral(" world") } },
        { "a selection", QStringLiteral("one two three"), 13, 4, 7,
            Parts { QStringLiteral("one "), QStringLiteral("two"), QStringLiteral(" three") } },
        // The bus's own unit: the face is one code point.
        { "code points", faces, 5, 2, 3,
            Parts { QStringLiteral("a") + face, QStringLiteral("b"), face + QStringLiteral("c") } },
        { "two and three bytes", QStringLiteral("жёлтый €5"), 9, 3, 7,
            Parts { QStringLiteral("жёл"), QStringLiteral("тый "), QStringLiteral("€5") } },
        // Qt's bridge counts UTF-16 units: the face is two.
        { "UTF-16 units", faces, 7, 3, 3,
            Parts { QStringLiteral("a") + face, {}, QStringLiteral("b") + face + QStringLiteral("c") } },
        { "UTF-16 cut inside a surrogate pair", faces, 7, 2, 2, std::nullopt },
        // The text changed since its length was read: neither count fits.
        { "shorter than asked", faces, 9, 2, 3, std::nullopt },
        { "offsets past the read", QStringLiteral("abcd"), 4, 2, 5, std::nullopt },
        { "offsets reversed", QStringLiteral("abcd"), 4, 3, 1, std::nullopt },
        { "negative offset", QStringLiteral("abcd"), 4, -1, 1, std::nullopt },
        { "empty", QString(), 0, 0, 0, Parts {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray utf8 = c.text.toUtf8();
        // The size is in bytes while the length is in characters: the Cyrillic row passes 17 bytes
        // with a length of 9.
        const auto parts = splitRead(utf8.constData(), std::size_t(utf8.size()), c.length, c.first, c.second);
        // Being fatal, this guards the reads of c.parts below, but a mismatch also skips the rows
        // that follow.
        ASSERT_EQ(parts.has_value(), c.parts.has_value());
        if (parts) {
            EXPECT_EQ((*parts)[0], (*c.parts)[0]);
            EXPECT_EQ((*parts)[1], (*c.parts)[1]);
            EXPECT_EQ((*parts)[2], (*c.parts)[2]);
        }
    }
}

} // namespace
} // namespace vell
