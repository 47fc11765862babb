/*
 * Checks the error type that reports failed API calls: the text shown for each case, the numeric
 * code and type name, the upload error code, and what can be read back from a wrapped transport
 * failure. Most tests build an error through its static factories and compare the result with a
 * fixed value. Network errors get the closest look, because they wrap another error and answer
 * questions about timeout, cancellation and code by looking into it. The last test turns to the
 * transport error alone and its own description.
 */
#include "Foundation/APIError.h"
#include "Foundation/TransportError.h"

#include <gtest/gtest.h>
#include <stdexcept>

using vell::APIError;
using vell::TransportError;

namespace {

// One row of the text table. The name is printed when a comparison fails, since the loop would
// otherwise not tell which row was wrong.
struct TextCase {
    const char* name;
    APIError error;
    const char* text;
};

// Its description differs from its type name, so the decoding row shows which of the two ends up
// after the colon: "bad field".
class SimpleError final : public vell::Error {
public:
    QString localizedDescription() const override { return QStringLiteral("bad field"); }
    QString typeName() const override { return QStringLiteral("SimpleError"); }
};

} // namespace

TEST(APIError, TextsOfEveryCase)
{
    // An empty message counts as none: 502 with an empty string gives "Server error (502)". A real
    // message replaces the whole text, so 422 does not appear in it.
    const TextCase cases[] = {
        { "http 500 without message", APIError::httpError(500), "Server error (500)" },
        { "http 502 with empty message", APIError::httpError(502, QString()), "Server error (502)" },
        { "http with message", APIError::httpError(422, QStringLiteral("Name is taken")), "Name is taken" },
        { "invalid URL", APIError::invalidURL(), "Invalid URL." },
        { "no data", APIError::noData(), "No data received from server." },
        { "unauthorized", APIError::unauthorized(), "Session expired. Please log in again." },
        { "decoding", APIError::decodingError(std::make_exception_ptr(SimpleError())),
            "Failed to parse server response: bad field" },
        { "network, std exception", APIError::networkError(std::make_exception_ptr(std::runtime_error("reset"))),
            "Network error: reset" },
        { "network, transport", APIError::networkError(TransportError(99, QStringLiteral("Connection refused"))),
            "Network error: Connection refused" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error.localizedDescription().toStdString(), c.text) << c.name;
}

TEST(APIError, CaseOrderAndTypeName)
{
    // The code is the position of the case, not the HTTP status: httpError(400) has code 1. Moving
    // a case changes the codes.
    EXPECT_EQ(APIError::decodingError(nullptr).code(), 0);
    EXPECT_EQ(APIError::httpError(400).code(), 1);
    EXPECT_EQ(APIError::networkError(nullptr).code(), 2);
    EXPECT_EQ(APIError::invalidURL().code(), 3);
    EXPECT_EQ(APIError::noData().code(), 4);
    EXPECT_EQ(APIError::unauthorized().code(), 5);
    EXPECT_EQ(APIError::noData().typeName(), QStringLiteral("APIError"));
    EXPECT_STREQ(APIError::invalidURL().what(), "Invalid URL.");
}

TEST(APIError, UploadErrorCode)
{
    // Status 413 alone selects file_too_large, whatever the message says; the other cases here
    // share upload_failed.
    EXPECT_EQ(APIError::httpError(413).uploadErrorCode(), QStringLiteral("file_too_large"));
    EXPECT_EQ(APIError::httpError(413, QStringLiteral("anything")).uploadErrorCode(), QStringLiteral("file_too_large"));
    EXPECT_EQ(APIError::httpError(500).uploadErrorCode(), QStringLiteral("upload_failed"));
    EXPECT_EQ(APIError::networkError(nullptr).uploadErrorCode(), QStringLiteral("upload_failed"));
    EXPECT_EQ(APIError::unauthorized().uploadErrorCode(), QStringLiteral("upload_failed"));
}

TEST(APIError, NetworkErrorCarriesTheTransportFailure)
{
    const auto timedOut = APIError::networkError(
        TransportError(5, QStringLiteral("Operation canceled"), TransportError::Reason::timedOut));
    // Both transport errors in this test carry code 5, so only the reason can tell the timeout
    // from the cancellation.
    ASSERT_TRUE(timedOut.networkErrorCode().has_value());
    EXPECT_EQ(*timedOut.networkErrorCode(), 5);
    EXPECT_TRUE(timedOut.isTimeout());
    EXPECT_FALSE(timedOut.isCancellation());

    // A copy shares the wrapped error and still finds it.
    const APIError copy = timedOut;
    ASSERT_NE(copy.transportError(), nullptr);
    EXPECT_TRUE(copy.isTimeout());

    const auto cancelled = APIError::networkError(
        std::make_exception_ptr(TransportError(5, QStringLiteral("x"), TransportError::Reason::cancelled)));
    EXPECT_TRUE(cancelled.isCancellation());

    // A wrapped error that is no TransportError has no network code, and neither has an HTTP
    // error.
    const auto notHttp = APIError::networkError(std::make_exception_ptr(std::runtime_error("not an HTTP reply")));
    EXPECT_FALSE(notHttp.networkErrorCode().has_value());
    EXPECT_FALSE(APIError::httpError(500).networkErrorCode().has_value());
}

TEST(APIError, TransportDescriptionLosesUrlQueries)
{
    // The cut runs from the question mark to the next space, so the fragment goes too, while host,
    // path and the rest of the sentence stay.
    const TransportError error(203,
        QStringLiteral("Error transferring https://api.example.com/api/x?token=abc&y=1#f - server replied: Not Found"));
    EXPECT_EQ(error.localizedDescription(),
        QStringLiteral("Error transferring https://api.example.com/api/x?[redacted] - server replied: Not Found"));
}
