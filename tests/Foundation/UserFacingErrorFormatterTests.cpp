/*
 * Pins down the sentences a user sees for an error. UserFacingErrorFormatter is asked with API
 * errors, socket errors, other exceptions and plain server texts, and the answer is one of four
 * things: the sentence for an ended session, the context's connectivity sentence, a fallback, or
 * the error's own text when that is fit to show. Most tests are tables whose rows carry a name or
 * the input itself, printed on failure. The text checks rest on looksTechnical(), whose markers
 * and length limit have a test of their own. No state is shared but constants.
 */
#include "Foundation/APIError.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "Foundation/TransportError.h"
#include "Foundation/WebSocketConnectionError.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <utility>

using vell::APIError;
using vell::UserFacingErrorContext;
using vell::UserFacingErrorFormatter;
using vell::WebSocketConnectionError;

namespace {

// Listed by hand, as C++ cannot walk an enum: a new context has to be added here and to the table
// of sentences below.
constexpr UserFacingErrorContext allContexts[] = {
    UserFacingErrorContext::generic,
    UserFacingErrorContext::library,
    UserFacingErrorContext::recording,
    UserFacingErrorContext::dictation,
    UserFacingErrorContext::authentication,
};

// Lets a result be compared with a plain literal by content, and printed readably when they
// differ.
std::string str(const QString& text)
{
    return text.toStdString();
}

// A kit error with a chosen description, standing for any component's error.
class DescribedError final : public vell::Error {
public:
    explicit DescribedError(QString text)
        : m_text(std::move(text))
    {
    }
    // The text that message() trims, judges and then shows or replaces.
    QString localizedDescription() const override { return m_text; }
    QString typeName() const override { return QStringLiteral("DescribedError"); }

private:
    QString m_text;
};

// The same in each context, so it is kept once and not in the table of sentences.
const QString sessionEnded = QStringLiteral("Your session ended. Please sign in again.");

} // namespace

// Sends three errors through each context: a network error must give its connectivity sentence,
// missing data its fallback, and an unauthorized error the sentence for an ended session, which
// does not vary.
TEST(UserFacingErrorFormatter, SentencesOfEachContext)
{
    struct Row {
        UserFacingErrorContext context;
        const char* connectivity;
        const char* fallback;
    };
    const Row rows[] = {
        { UserFacingErrorContext::generic, "We couldn't reach Vell. Check your internet connection and try again.",
            "Something went wrong. Please try again in a moment." },
        { UserFacingErrorContext::library,
            "We couldn't reach Vell to load your library. Check your internet connection and try again.",
            "We couldn't load your library right now. Please try again in a moment." },
        { UserFacingErrorContext::recording,
            "We couldn't keep the live recording connected. Check your internet connection and try again.",
            "We couldn't finish saving your recording right now. Please try again in a moment." },
        { UserFacingErrorContext::dictation,
            "We couldn't keep dictation connected. Check your internet connection and try again.",
            "We couldn't complete dictation right now. Please try again." },
        { UserFacingErrorContext::authentication,
            "We couldn't reach Vell to sign you in. Check your internet connection and try again.",
            "We couldn't sign you in right now. Please try again." },
    };
    for (const Row& row : rows) {
        // The inner error has a text of its own, "reset", which must not reach the user: the
        // wrapping alone decides for the connectivity sentence.
        const auto network = APIError::networkError(std::make_exception_ptr(std::runtime_error("reset")));
        EXPECT_EQ(str(UserFacingErrorFormatter::message(network, row.context)), row.connectivity);
        EXPECT_EQ(str(UserFacingErrorFormatter::message(APIError::noData(), row.context)), row.fallback);
        EXPECT_EQ(UserFacingErrorFormatter::message(APIError::unauthorized(), row.context), sessionEnded);
    }
}

TEST(UserFacingErrorFormatter, APIErrorCases)
{
    const QString fallback = UserFacingErrorFormatter::fallbackSentence(UserFacingErrorContext::library);
    struct Row {
        const char* name;
        APIError error;
        QString expected;
    };
    // For an HTTP error the status 401 is decisive and its message is ignored. With any other
    // status the message is shown unchanged, outer blanks included, unless it is absent, blank or
    // contains a technical marker; then the library fallback appears. So 404 "Not Found" is shown,
    // while 503 "Service Unavailable" is not. A network error normally gives the connectivity
    // sentence, but the two transport codes for oversized replies give the fallback, as checking
    // the connection would not help.
    const Row rows[] = {
        { "401 ignores its message", APIError::httpError(401, QStringLiteral("Plain words")), sessionEnded },
        { "401 without message", APIError::httpError(401), sessionEnded },
        { "plain message kept with its blanks", APIError::httpError(422, QStringLiteral("  Name is taken  ")),
            QStringLiteral("  Name is taken  ") },
        { "marker after lower-casing", APIError::httpError(502, QStringLiteral("Bad Gateway")), fallback },
        { "no message", APIError::httpError(500), fallback },
        // Only the markers decide: a bare status text is shown as it came.
        { "a bare reason phrase", APIError::httpError(404, QStringLiteral("Not Found")), QStringLiteral("Not Found") },
        { "a status class text", APIError::httpError(499, QStringLiteral("Client Error")),
            QStringLiteral("Client Error") },
        { "a reason phrase that is a marker", APIError::httpError(503, QStringLiteral("Service Unavailable")),
            fallback },
        { "a sentence that names the status", APIError::httpError(404, QStringLiteral("Folder not found.")),
            QStringLiteral("Folder not found.") },
        { "blank message", APIError::httpError(400, QStringLiteral(" \n\t ")), fallback },
        { "JSON in the message", APIError::httpError(400, QStringLiteral("Invalid Json body")), fallback },
        { "decoding", APIError::decodingError(nullptr), fallback },
        { "invalid URL", APIError::invalidURL(), fallback },
        { "no data", APIError::noData(), fallback },
        // The connection worked: the answer passed the size limit.
        { "a reply too large",
            APIError::networkError(vell::TransportError(
                vell::TransportError::kReplyTooLarge, QStringLiteral("The server's reply is larger than 128 MiB."))),
            fallback },
        { "replies in flight past their budget",
            APIError::networkError(vell::TransportError(vell::TransportError::kReplyOverBudget,
                QStringLiteral("The server's replies in flight would together be larger than 128 MiB."))),
            fallback },
        { "a lost connection", APIError::networkError(vell::TransportError(2, QStringLiteral("Connection closed"))),
            UserFacingErrorFormatter::connectivitySentence(UserFacingErrorContext::library) },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(UserFacingErrorFormatter::apiErrorMessage(row.error, UserFacingErrorContext::library), row.expected)
            << row.name;
        // The general entry reaches the same sentence through the error's dynamic type.
        const std::exception& general = row.error;
        EXPECT_EQ(UserFacingErrorFormatter::message(general, UserFacingErrorContext::library), row.expected)
            << row.name;
    }
    // The table above covers the library context alone; this repeats the 401 rule, message
    // included, for the others.
    for (const auto context : allContexts)
        EXPECT_EQ(
            UserFacingErrorFormatter::message(APIError::httpError(401, QStringLiteral("x")), context), sessionEnded);
}

// A superseded connection gets the fallback, since the user's network is not at fault. The other
// five cases all get the connectivity sentence.
TEST(UserFacingErrorFormatter, SocketErrorsLookOnlyAtTheCase)
{
    const auto dictation = UserFacingErrorContext::dictation;
    EXPECT_EQ(str(UserFacingErrorFormatter::message(WebSocketConnectionError::superseded(), dictation)),
        "We couldn't complete dictation right now. Please try again.");
    // The texts and the count inside these errors must have no effect. "A plain sentence" would
    // pass as fit to show in another kind of error, but is not shown here.
    const WebSocketConnectionError connectivityCases[] = {
        WebSocketConnectionError::disconnected(),
        WebSocketConnectionError::tokenFetchFailed(QStringLiteral("missing token")),
        WebSocketConnectionError::serverError(QStringLiteral("A plain sentence")),
        WebSocketConnectionError::reconnectionExhausted(10),
        WebSocketConnectionError::invalidURL(),
    };
    for (const auto& error : connectivityCases) {
        EXPECT_EQ(str(UserFacingErrorFormatter::message(error, dictation)),
            "We couldn't keep dictation connected. Check your internet connection and try again.")
            << error.code();
    }
}

TEST(UserFacingErrorFormatter, OtherErrorsShowTheirTrimmedDescriptionUnlessTechnical)
{
    const auto context = UserFacingErrorContext::recording;
    const QString fallback = UserFacingErrorFormatter::fallbackSentence(context);
    // "é" as e + combining acute: two UTF-16 units, one character.
    const QString combined = QStringLiteral("e\u0301");
    // Name for the failure output, the error's description, and the sentence expected for it.
    struct Row {
        const char* name;
        QString description;
        QString expected;
    };
    // The limit is 180 characters as a reader counts them, not UTF-16 units: 180 combined letters
    // are 360 units and still pass, while 181 fall back. Markers count in any case, so "jSoN" is
    // technical too.
    const Row rows[] = {
        { "plain, trimmed", QStringLiteral("  The microphone is busy.\n"), QStringLiteral("The microphone is busy.") },
        { "empty", QString(), fallback },
        { "blank", QStringLiteral(" \t\n"), fallback },
        { "json in any case", QStringLiteral("bad jSoN near line 3"), fallback },
        { "socket", QStringLiteral("Socket is not connected"), fallback },
        { "library path", QStringLiteral("Can't open ~/Library/Application Support/VellDesk"), fallback },
        { "180 characters shown", QString(180, QLatin1Char('a')), QString(180, QLatin1Char('a')) },
        { "181 characters hidden", QString(181, QLatin1Char('a')), fallback },
        { "180 combined characters shown", combined.repeated(180), combined.repeated(180) },
        { "181 combined characters hidden", combined.repeated(181), fallback },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(UserFacingErrorFormatter::message(DescribedError(row.description), context), row.expected)
            << row.name;
    }
    // An exception from outside the kit has no localizedDescription(); its what() text is used
    // under the same rules.
    EXPECT_EQ(str(UserFacingErrorFormatter::message(std::runtime_error("Disk is full."), context)), "Disk is full.");
}

TEST(UserFacingErrorFormatter, ExceptionPointers)
{
    const auto context = UserFacingErrorContext::generic;
    // A null pointer holds no exception to look at, so it has to be caught as a case of its own
    // and gives the fallback.
    EXPECT_EQ(UserFacingErrorFormatter::message(std::exception_ptr(), context),
        UserFacingErrorFormatter::fallbackSentence(context));
    // The error keeps its type inside the pointer and is still recognised as an ended session.
    EXPECT_EQ(
        UserFacingErrorFormatter::message(std::make_exception_ptr(APIError::unauthorized()), context), sessionEnded);
    // Anything can be thrown in C++. An int is no std::exception and has no text, so the fallback
    // remains.
    EXPECT_EQ(UserFacingErrorFormatter::message(std::make_exception_ptr(42), context),
        UserFacingErrorFormatter::fallbackSentence(context));
}

TEST(UserFacingErrorFormatter, EveryMarkerLooksTechnical)
{
    // The markers appear in mixed case, at the start, in the middle or at the end of a text, and
    // with changing parts such as "10 attempts" around them, so a comparison of whole strings
    // would not do.
    const char* markers[] = { "Internal Server Error", "Server error (500)", "BAD GATEWAY", "Service Unavailable",
        "Gateway Timeout", "Failed to reconnect after 10 attempts.", "Connection lost after retrying",
        "Failed to get transcription token: x", "/Library/Application Support/x", "/Users/anna/file",
        "PendingTranscripts/abc", "NSURLErrorDomain -1009", "CFNetwork", "nw_connection_copy", "JSON",
        "Decoding failed", "WebSocket closed", "The request timed out." };
    for (const char* text : markers)
        EXPECT_TRUE(UserFacingErrorFormatter::looksTechnical(QString::fromUtf8(text))) << text;
    EXPECT_FALSE(UserFacingErrorFormatter::looksTechnical(QStringLiteral("That name is already taken.")));
    // Ten characters of padded text and 170 more make 180, blanks included: exactly the limit, and
    // so not yet technical.
    EXPECT_FALSE(UserFacingErrorFormatter::looksTechnical(QStringLiteral("  padded  ") + QString(170, u'x')));
}

TEST(UserFacingErrorFormatter, SanitizedMessageTrimsJoinsAndCuts)
{
    const auto recording = UserFacingErrorContext::recording;
    const QString recordingFallback = UserFacingErrorFormatter::fallbackSentence(recording);
    // The rows below lean on this length. At 81 the sentence fits the limit of 90 and comes back
    // whole in the row of 200 characters, but has to be cut at the limit of 20. A changed sentence
    // stops the test here, before those rows mislead.
    ASSERT_EQ(recordingFallback.size(), 81);
    // A family emoji is one character of several code points; it is never split.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");

    // An absent value in expected means that there is nothing to show, which is not the same as an
    // empty string.
    struct Row {
        const char* name;
        std::optional<QString> text;
        int maxLength;
        std::optional<QString> expected;
    };
    // The limit includes the three dots: 120 characters at 90 become 87 and the dots, and ten
    // families at 5 become two and the dots. Below three there is no room for them, so "abcdef" at
    // 2 is simply "ab", and at 0 the result is absent. Whether a text is technical or too long to
    // show is decided before the cut: 200 characters give the fallback, not their first 87.
    const Row rows[] = {
        { "absent", std::nullopt, 90, std::nullopt },
        { "blank", QStringLiteral("  \n "), 90, std::nullopt },
        { "too long to show at all", QString(200, u'a'), 90, recordingFallback },
        { "cut with dots", QString(120, u'b'), 90, QString(87, u'b') + QStringLiteral("...") },
        { "exactly the limit", QString(90, u'c'), 90, QString(90, u'c') },
        { "two lines become one", QStringLiteral("First line\nsecond line"), 90,
            QStringLiteral("First line second line") },
        { "CRLF becomes one space", QStringLiteral("First\r\nsecond"), 90, QStringLiteral("First second") },
        { "trimmed first", QStringLiteral("\n  Saved locally.  \n"), 90, QStringLiteral("Saved locally.") },
        { "technical becomes fallback, then cut", QStringLiteral("socket closed"), 20,
            recordingFallback.left(17) + QStringLiteral("...") },
        { "cut on characters", family.repeated(10), 5, family.repeated(2) + QStringLiteral("...") },
        { "limit below three cuts without dots", QStringLiteral("abcdef"), 2, QStringLiteral("ab") },
        { "limit zero gives nothing", QStringLiteral("abcdef"), 0, std::nullopt },
    };
    for (const Row& row : rows)
        EXPECT_EQ(UserFacingErrorFormatter::sanitizedMessage(row.text, recording, row.maxLength), row.expected)
            << row.name;
}

// Here the caller supplies the fallback, and no context is involved. An absent, blank or technical
// text gives that sentence unchanged.
TEST(UserFacingErrorFormatter, ServerMessageOrFallback)
{
    const QString fallback = QStringLiteral("Could not rename.");
    // Trimmed, unlike the message of an HTTP error in apiErrorMessage(), which keeps its blanks.
    EXPECT_EQ(UserFacingErrorFormatter::serverMessageOrFallback(QStringLiteral("  Name is taken  "), fallback),
        QStringLiteral("Name is taken"));
    EXPECT_EQ(UserFacingErrorFormatter::serverMessageOrFallback(std::nullopt, fallback), fallback);
    EXPECT_EQ(UserFacingErrorFormatter::serverMessageOrFallback(QStringLiteral("   "), fallback), fallback);
    EXPECT_EQ(UserFacingErrorFormatter::serverMessageOrFallback(QStringLiteral("Gateway Timeout"), fallback), fallback);
}
