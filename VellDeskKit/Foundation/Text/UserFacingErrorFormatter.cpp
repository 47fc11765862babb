/*
 * Chooses what a failure says on screen. The message() overloads hand a caught exception to
 * messageForAnyError(), which sends API and WebSocket errors to their own rules and judges other
 * errors by their description. looksTechnical() is the common gate: a text that fails it gives way
 * to a fallback, whether it came from an exception, a service's answer or a caller. Lengths are
 * measured and cut by grapheme, so a limit counts what a reader sees as one character.
 */
#include "Foundation/Text/UserFacingErrorFormatter.h"

#include "Foundation/APIError.h"
#include "Foundation/Error.h"
#include "Foundation/Text/Translations.h"
#include "Foundation/TransportError.h"
#include "Foundation/WebSocketConnectionError.h"

#include <QList>
#include <QStringView>
#include <QTextBoundaryFinder>
#include <array>
#include <utility>

namespace vell {

namespace {

// Matched as substrings of the lower-cased text.
constexpr std::array<QStringView, 18> technicalMarkers {
    u"internal server error",
    u"server error (500)",
    u"bad gateway",
    u"service unavailable",
    u"gateway timeout",
    u"failed to reconnect after",
    u"connection lost after retrying",
    u"failed to get transcription token",
    u"application support/",
    u"/users/",
    u"pendingtranscripts",
    u"nsurlerrordomain",
    u"cfnetwork",
    u"nw_connection",
    u"json",
    u"decoding",
    u"socket",
    u"timed out",
};

// Offsets (in UTF-16 units) where each user-perceived character starts,
// followed by the text's length.
QList<qsizetype> graphemeBoundaries(const QString& text)
{
    // The finder begins at 0 and each step moves past one character, so "abc" gives 1, 2, 3. The
    // starting 0 is not in the list, and an empty text gives an empty list; the two functions
    // below rely on both.
    QList<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary())
        boundaries.append(at);
    return boundaries;
}

qsizetype characterCount(const QString& text)
{
    return graphemeBoundaries(text).size();
}

// The first `count` user-perceived characters of `text`.
QString leadingCharacters(const QString& text, qsizetype count)
{
    if (count <= 0)
        return {};
    const QList<qsizetype> boundaries = graphemeBoundaries(text);
    // Also keeps the index below within the list.
    if (count >= boundaries.size())
        return text;
    // Entry count - 1 is where the last wanted character ends: for "abc" and 2 it is 2, which
    // leaves "ab". Cutting there never splits a surrogate pair or a combining sequence.
    return text.left(boundaries.at(count - 1));
}

// A line break of any platform becomes one space, so the text is one line.
QString joinedLines(QString text)
{
    // The pair goes first; otherwise "a\r\nb" would end up with two spaces.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

bool isShowable(const std::optional<QString>& text)
{
    // The presence test short-circuits, so an absent text is never dereferenced.
    return text && !UserFacingErrorFormatter::looksTechnical(*text);
}

} // namespace

QString UserFacingErrorFormatter::connectivitySentence(UserFacingErrorContext context)
{
    switch (context) {
    case UserFacingErrorContext::generic:
        break;
    case UserFacingErrorContext::library:
        return untranslated(
            "We couldn't reach Vell to load your library. Check your internet connection and try again.");
    case UserFacingErrorContext::recording:
        return untranslated(
            "We couldn't keep the live recording connected. Check your internet connection and try again.");
    case UserFacingErrorContext::dictation:
        return untranslated("We couldn't keep dictation connected. Check your internet connection and try again.");
    case UserFacingErrorContext::authentication:
        return untranslated("We couldn't reach Vell to sign you in. Check your internet connection and try again.");
    }
    // The generic context ends up here.
    return untranslated("We couldn't reach Vell. Check your internet connection and try again.");
}

QString UserFacingErrorFormatter::fallbackSentence(UserFacingErrorContext context)
{
    switch (context) {
    case UserFacingErrorContext::generic:
        break;
    case UserFacingErrorContext::library:
        return untranslated("We couldn't load your library right now. Please try again in a moment.");
    case UserFacingErrorContext::recording:
        return untranslated("We couldn't finish saving your recording right now. Please try again in a moment.");
    case UserFacingErrorContext::dictation:
        return untranslated("We couldn't complete dictation right now. Please try again.");
    case UserFacingErrorContext::authentication:
        return untranslated("We couldn't sign you in right now. Please try again.");
    }
    return untranslated("Something went wrong. Please try again in a moment.");
}

QString UserFacingErrorFormatter::sessionEndedSentence()
{
    return untranslated("Your session ended. Please sign in again.");
}

bool UserFacingErrorFormatter::looksTechnical(const QString& text)
{
    // Surrounding blanks count neither as content nor towards the length. A blank text is reported
    // as technical so that callers replace it instead of showing nothing.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    const QString lowered = trimmed.toLower();
    // Only the text is lower-cased, so a marker with a capital letter would never match.
    for (const QStringView marker : technicalMarkers) {
        if (lowered.contains(marker))
            return true;
    }
    // A text of exactly 180 characters passes, one of 181 does not.
    return characterCount(trimmed) > maxShownLength;
}

QString UserFacingErrorFormatter::message(const std::exception& error, UserFacingErrorContext context)
{
    return messageForAnyError(error, context);
}

QString UserFacingErrorFormatter::message(const std::exception_ptr& error, UserFacingErrorContext context)
{
    if (!error)
        return fallbackSentence(context);
    try {
        // Rethrowing is how the held exception's type becomes known; one not derived from
        // std::exception has no description to read and ends in the last handler.
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return messageForAnyError(caught, context);
    } catch (...) {
        return fallbackSentence(context);
    }
}

QString UserFacingErrorFormatter::messageForAnyError(const std::exception& error, UserFacingErrorContext context)
{
    // The specific types are tried before the general description, since their kind decides the
    // sentence. A cast of a pointer gives null on a mismatch rather than throwing.
    if (const auto* api = dynamic_cast<const APIError*>(&error))
        return apiErrorMessage(*api, context);
    if (const auto* socket = dynamic_cast<const WebSocketConnectionError*>(&error))
        return webSocketErrorMessage(*socket, context);
    const QString description = describeException(error).trimmed();
    return looksTechnical(description) ? fallbackSentence(context) : description;
}

QString UserFacingErrorFormatter::apiErrorMessage(const APIError& error, UserFacingErrorContext context)
{
    switch (error.kind()) {
    case APIError::Kind::networkError:
        // The connection worked: the answer was too large to keep, alone
        // or beside the others in flight.
        if (error.networkErrorCode() == TransportError::kReplyTooLarge
            || error.networkErrorCode() == TransportError::kReplyOverBudget)
            return fallbackSentence(context);
        return connectivitySentence(context);
    case APIError::Kind::unauthorized:
        return sessionEndedSentence();
    case APIError::Kind::httpError:
        // Tested before the message, so a 401 asks for a new sign-in even when the service sent a
        // showable text.
        if (error.statusCode() == 401)
            return sessionEndedSentence();
        // Shown as the service wrote it, surrounding blanks included.
        if (isShowable(error.message()))
            return *error.message();
        // Reached when the message is absent, blank, technical or too long.
        return fallbackSentence(context);
    case APIError::Kind::decodingError:
    case APIError::Kind::invalidURL:
    case APIError::Kind::noData:
        break;
    }
    return fallbackSentence(context);
}

QString UserFacingErrorFormatter::webSocketErrorMessage(
    const WebSocketConnectionError& error, UserFacingErrorContext context)
{
    // A superseded connection does not lead to advice about the internet connection; the other
    // kinds do.
    if (error.kind() == WebSocketConnectionError::Kind::superseded)
        return fallbackSentence(context);
    return connectivitySentence(context);
}

std::optional<QString> UserFacingErrorFormatter::sanitizedMessage(
    const std::optional<QString>& text, UserFacingErrorContext context, int maxLength)
{
    if (!text)
        return std::nullopt;
    QString result = text->trimmed();
    if (result.isEmpty())
        return std::nullopt;
    // A text over maxShownLength is replaced here, not cut. The fallback sentence still goes
    // through the length limit below, so it can be shortened too.
    if (looksTechnical(result))
        result = fallbackSentence(context);
    result = joinedLines(std::move(result));

    if (characterCount(result) <= maxLength)
        return result;
    // There is no room for the dots and a character. A limit of 2 keeps two characters; 0 or a
    // negative limit leaves nothing, which is returned as no text.
    if (maxLength < 3) {
        result = leadingCharacters(result, maxLength);
        return result.isEmpty() ? std::nullopt : std::optional<QString>(result);
    }
    // The dots count towards the limit: "Hello world" with a limit of 10 keeps 7 characters and
    // becomes "Hello w...". A limit of 3 gives the dots alone.
    return leadingCharacters(result, maxLength - 3) + QStringLiteral("...");
}

QString UserFacingErrorFormatter::serverMessageOrFallback(const std::optional<QString>& text, const QString& fallback)
{
    // The fallback is returned as given, without the check or the trimming.
    return isShowable(text) ? text->trimmed() : fallback;
}

} // namespace vell
