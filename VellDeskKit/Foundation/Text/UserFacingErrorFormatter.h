#pragma once

#include "Foundation/Text/UserFacingErrorContext.h"

#include <QString>
#include <exception>
#include <optional>

namespace vell {

class APIError;
class WebSocketConnectionError;

// Turns an error, or a text the service sent, into one calm sentence for the
// screen's context, and keeps technical detail (status codes, paths, socket
// and decoding messages) off the screen. The sentences are English only.
// Stateless; safe from any thread.
class UserFacingErrorFormatter final {
public:
    UserFacingErrorFormatter() = delete;

    // Texts longer than this many characters (grapheme clusters) are never shown.
    static constexpr int maxShownLength = 180;

    static QString message(const std::exception& error, UserFacingErrorContext context);
    // A null pointer gives the context's fallback sentence.
    static QString message(const std::exception_ptr& error, UserFacingErrorContext context);

    static QString messageForAnyError(const std::exception& error, UserFacingErrorContext context);
    static QString apiErrorMessage(const APIError& error, UserFacingErrorContext context);
    static QString webSocketErrorMessage(const WebSocketConnectionError& error, UserFacingErrorContext context);

    // A text for a label of at most `maxLength` characters: absent or blank
    // text gives none; technical text becomes the fallback sentence; line
    // breaks become spaces; a longer text is cut and ends in "...". Below 3 the
    // limit still holds, without the dots.
    static std::optional<QString> sanitizedMessage(
        const std::optional<QString>& text, UserFacingErrorContext context, int maxLength);

    // The trimmed text when it is present and fit to show, else `fallback`.
    static QString serverMessageOrFallback(const std::optional<QString>& text, const QString& fallback);

    // Blank, carrying a technical marker, or longer than maxShownLength.
    static bool looksTechnical(const QString& text);

    static QString connectivitySentence(UserFacingErrorContext context);
    static QString fallbackSentence(UserFacingErrorContext context);
    static QString sessionEndedSentence();
};

} // namespace vell
