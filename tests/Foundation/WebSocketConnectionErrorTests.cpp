/*
 * Pins down the public face of the WebSocket error type with one table. A row builds an error
 * through a static function and states the code and the text it must give, and the loop reads that
 * text both as a QString and through what(), so the two must stay equal. The attempt count and the
 * type name are checked after the loop.
 */
#include "Foundation/WebSocketConnectionError.h"

#include <gtest/gtest.h>
#include <stdexcept>

using vell::WebSocketConnectionError;

TEST(WebSocketConnectionError, DescriptionsAndCaseOrder)
{
    struct Row {
        WebSocketConnectionError error;
        int code;
        const char* description;
    };
    // The code follows the kind of error, not the text: both disconnected rows give 0. A passed
    // text replaces the stock sentence there, while a token failure puts it after a prefix.
    const Row rows[] = {
        { WebSocketConnectionError::disconnected(), 0, "The WebSocket disconnected." },
        { WebSocketConnectionError::disconnected(std::make_exception_ptr(std::runtime_error("Remote host closed"))), 0,
            "Remote host closed" },
        { WebSocketConnectionError::tokenFetchFailed(
              QStringLiteral("Deepgram realtime session is missing server-minted token")),
            1, "Failed to get transcription token: Deepgram realtime session is missing server-minted token" },
        { WebSocketConnectionError::serverError(), 2, "Transcription service error." },
        { WebSocketConnectionError::serverError(QStringLiteral("Failed to encode realtime audio")), 2,
            "Failed to encode realtime audio" },
        { WebSocketConnectionError::reconnectionExhausted(10), 3, "Failed to reconnect after 10 attempts." },
        { WebSocketConnectionError::superseded(), 4,
            "The WebSocket connection was replaced by a newer connection attempt." },
        { WebSocketConnectionError::invalidURL(), 5, "Failed to construct a valid transcription WebSocket URL." },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.error.localizedDescription().toStdString(), row.description);
        EXPECT_STREQ(row.error.what(), row.description);
        EXPECT_EQ(row.error.code(), row.code) << row.description;
    }
    EXPECT_EQ(WebSocketConnectionError::reconnectionExhausted(10).attempts(), 10);
    EXPECT_EQ(WebSocketConnectionError::invalidURL().typeName(), QStringLiteral("WebSocketConnectionError"));
}
