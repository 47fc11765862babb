/*
 * Pins the exact placeholders Scrubber puts in place of secrets, e-mail addresses, file names and
 * free text, and the values it lets through unchanged. A value's field name picks the rule, and
 * scrubExtras carries the same rules into nested maps and lists. Hashes in the tables are fixed
 * literals of twelve hex digits, so a change in trimming, case or encoding ahead of the hash fails
 * here. The last test computes its expectations instead, with one plain search over the whole text
 * as the reference.
 */
#include "Foundation/Reporting/Scrubber.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <string>

using vell::Scrubber;

namespace {

struct ScrubCase {
    const char* field;
    QString value;
    QString expected;
};

} // namespace

TEST(Scrubber, FieldNameRulesInTheirFixedOrder)
{
    // Long enough to show that the placeholder counts the whole value: 300 characters give
    // len=300.
    const QString longText(300, QLatin1Char('x'));
    const ScrubCase cases[] = {
        { "X-Api-Token", QStringLiteral("secret-token"), QStringLiteral("[redacted-secret]") },
        { "refresh_token", QStringLiteral("abc"), QStringLiteral("[redacted-secret]") },
        { "Cookie", QStringLiteral("a=b"), QStringLiteral("[redacted-secret]") },
        // The secret test runs before the e-mail test, which runs before free text.
        { "passwordEmail", QStringLiteral("a@b.co"), QStringLiteral("[redacted-secret]") },
        { "emailText", QStringLiteral(" A@B.co "), QStringLiteral("[redacted-email:80305c9bb1bb]") },
        { "user_email", QStringLiteral("a@b.co"), QStringLiteral("[redacted-email:80305c9bb1bb]") },
        { "email", QStringLiteral("   "), QStringLiteral("[redacted-email:-]") },
        { "fileName", QStringLiteral(" Report.PDF\n"),
            QStringLiteral("[redacted-filename:ext=pdf:sha=2988558df648:len=10]") },
        { "file_name", QStringLiteral("rapport"),
            QStringLiteral("[redacted-filename:ext=none:sha=862f957bff97:len=7]") },
        { "transcript", longText, QStringLiteral("[redacted-text:len=300:sha=0d4e2ca9e9cb]") },
        { "errorMessage", QStringLiteral("hello world"), QStringLiteral("[redacted-text:len=11:sha=b94d27b9934d]") },
        // Grapheme clusters, not UTF-16 units: the waving hand with its skin tone is one character.
        { "content", QStringLiteral("Привет 👋🏽"),
            QStringLiteral("[redacted-text:len=8:sha=1ffe702b449e]") },
        // CR LF is one character, as in any other script.
        { "Text", QStringLiteral("line one\r\nline two"), QStringLiteral("[redacted-text:len=17:sha=8ec4c37982ff]") },
        { "text", QString(), QStringLiteral("[redacted-text:len=0:sha=-]") },
        // No rule matches: the untrimmed value comes back, addresses replaced.
        { "note", QStringLiteral("  keep me  "), QStringLiteral("  keep me  ") },
        { "message", QStringLiteral("mail alice@example.com or BOB@test.org!"),
            QStringLiteral("mail [redacted-email:ff8d9819fc0e] or [redacted-email:c51ebe256895]!") },
        { "", QStringLiteral("x alice@example.com"), QStringLiteral("x [redacted-email:ff8d9819fc0e]") },
    };
    // Both sides are compared as std::string so that a mismatch prints as readable text.
    for (const auto& c : cases) {
        EXPECT_EQ(Scrubber::scrub(c.value, QString::fromUtf8(c.field)).toStdString(), c.expected.toStdString())
            << "field " << c.field;
    }
}

TEST(Scrubber, PathExtensions)
{
    // Only the part after the last dot counts, in lower case: "a.tar.GZ" gives "gz", not "tar.gz".
    EXPECT_EQ(Scrubber::pathExtension(QStringLiteral("/tmp/a.tar.GZ")), QStringLiteral("gz"));
    // A dot in a folder's name is not the file's. A null QString equals an empty one, so these
    // checks accept either.
    EXPECT_EQ(Scrubber::pathExtension(QStringLiteral("dir.d/file")), QString());
    // A leading dot belongs to the name, so a dot file has no extension.
    EXPECT_EQ(Scrubber::pathExtension(QStringLiteral(".bashrc")), QString());
    EXPECT_EQ(Scrubber::pathExtension(QStringLiteral("notes.")), QString());
    // A trailing slash is skipped, and "clip.m4a" still counts as the last component.
    EXPECT_EQ(Scrubber::pathExtension(QStringLiteral("folder/clip.m4a/")), QStringLiteral("m4a"));
}

TEST(Scrubber, ValuesByKind)
{
    // Keys inside a nested map are judged by their own names: "password" is redacted although
    // "nested" matches no rule.
    QVariantMap nested { { "password", "hunter2" }, { "count", 3 } };
    const QVariantMap extras {
        { "payload", QByteArray(2048, 'a') },
        { "empty", QByteArray() },
        { "content", QStringList { "one", "two" } },
        { "mixed", QVariantList { "a@b.co", 7 } },
        { "nested", nested },
        { "statusCode", 503 },
        { "flag", true },
        { "query", QVariant::fromValue(std::string("hello world")) },
    };
    const QVariantMap scrubbed = Scrubber::scrubExtras(extras);
    // Keys must survive unchanged. Reading a missing key from a const map gives an empty QVariant,
    // so the check comes before the lookups.
    ASSERT_EQ(scrubbed.keys(), extras.keys());
    // Binary data is replaced by its size alone, without a hash.
    EXPECT_EQ(scrubbed["payload"].toString(), QStringLiteral("<bytes:2048>"));
    EXPECT_EQ(scrubbed["empty"].toString(), QStringLiteral("<bytes:0>"));
    // A list's strings take the rule of the list's key, one by one: under "content" each is free
    // text of length 3.
    EXPECT_EQ(scrubbed["content"].toStringList(),
        (QStringList { QStringLiteral("[redacted-text:len=3:sha=7692c3ad3540]"),
            QStringLiteral("[redacted-text:len=3:sha=3fc4ccfe7458]") }));
    // No rule matches "mixed", so its string only has the address replaced and its number passes
    // through.
    const QVariantList mixed = scrubbed["mixed"].toList();
    ASSERT_EQ(mixed.size(), 2);
    EXPECT_EQ(mixed[0].toString(), QStringLiteral("[redacted-email:80305c9bb1bb]"));
    EXPECT_EQ(mixed[1], QVariant(7));
    const QVariantMap nestedOut = scrubbed["nested"].toMap();
    EXPECT_EQ(nestedOut["password"].toString(), QStringLiteral("[redacted-secret]"));
    EXPECT_EQ(nestedOut["count"], QVariant(3));
    EXPECT_EQ(scrubbed["statusCode"], QVariant(503));
    EXPECT_EQ(scrubbed["flag"], QVariant(true));
    // Text held as a std::string is scrubbed as well; the hash is the one "hello world" has under
    // "errorMessage" above.
    EXPECT_EQ(scrubbed["query"].toString(), QStringLiteral("[redacted-text:len=11:sha=b94d27b9934d]"));
}

TEST(Scrubber, UrlQueriesAreDropped)
{
    // A fragment is dropped like a query, and both leave the same "?[redacted]". The words after
    // the first URL stay.
    EXPECT_EQ(Scrubber::stripUrlQueries(QStringLiteral("GET https://h.example/a/b?token=1 failed; wss://x.io/s#frag")),
        QStringLiteral("GET https://h.example/a/b?[redacted] failed; wss://x.io/s?[redacted]"));
    // A question mark outside a URL is left alone.
    EXPECT_EQ(Scrubber::stripUrlQueries(QStringLiteral("no url? here")), QStringLiteral("no url? here"));
}

// Free text's addresses are exactly those one case-blind search over the
// whole text finds, each redacted by the hash of its lower case, also where
// an "@" starts no address, where addresses touch, and where the letters
// before the "@" lie outside ASCII.
TEST(Scrubber, EmailAddressesAreThoseOfAWholeTextSearch)
{
    const QRegularExpression email(
        QStringLiteral("[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}"), QRegularExpression::CaseInsensitiveOption);
    // Copies the text between matches as it stands and replaces each match by the first twelve hex
    // digits of its SHA-256. `last` is the end of the previous match, so the tail after the final
    // match is added at the end, and a text without matches comes back unchanged.
    const auto wholeTextRedaction = [&email](const QString& text) {
        QString result;
        qsizetype last = 0;
        auto matches = email.globalMatch(text);
        while (matches.hasNext()) {
            const auto match = matches.next();
            const QByteArray digest
                = QCryptographicHash::hash(match.captured().toLower().toUtf8(), QCryptographicHash::Sha256);
            result += text.mid(last, match.capturedStart() - last) + QStringLiteral("[redacted-email:")
                + QString::fromLatin1(digest.toHex().left(12)) + QStringLiteral("]");
            last = match.capturedEnd();
        }
        return result + text.mid(last);
    };
    const QString texts[] = {
        QStringLiteral("no address here"),
        QStringLiteral("@ alone, then a@b.co"),
        QStringLiteral("a@b and x.y+z@Example.COM."),
        QStringLiteral("a@b.co@c.de"),
        QStringLiteral("one@a.bc,two@d.ef three@g.hi"),
        QStringLiteral("@@@x@y.zz"),
        QStringLiteral("--__@host.io"),
        QStringLiteral("mail \u017Fam@example.com or \u212Aim@test.org"),
        QStringLiteral("Привет, ivan@почта.рф и ivan@mail.ru"),
        QStringLiteral("👋🏽bob@x.org"),
        QStringLiteral("trailing @"),
        QStringLiteral("ALICE@EXAMPLE.COM"),
    };
    for (const QString& text : texts) {
        const QString expected = wholeTextRedaction(text);
        EXPECT_EQ(Scrubber::redactEmails(text).toStdString(), expected.toStdString()) << text.toStdString();
        // "message" matches no field rule, so scrub must give the same result as redactEmails.
        EXPECT_EQ(Scrubber::scrub(text, QStringLiteral("message")).toStdString(), expected.toStdString());
    }
    EXPECT_NE(wholeTextRedaction(QStringLiteral("\u212Aim@test.org")), QStringLiteral("\u212Aim@test.org"))
        << "the case-blind search matches the Kelvin sign as a K";
}
