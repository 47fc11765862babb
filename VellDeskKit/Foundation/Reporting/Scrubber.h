#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace vell {

// Takes personal data out of what goes to the crash reporter. A value is
// judged by its field name: secrets, e-mail addresses, file names and free
// text are replaced by redactions that keep only a short hash and a length;
// anything else keeps its text with e-mail addresses replaced.
//
// Pure functions on the caller's values; safe from any thread.
class Scrubber final {
public:
    Scrubber() = delete;

    // One text value under a field name (empty = no name).
    static QString scrub(const QString& value, const QString& fieldName = {});

    // Scrubs a value by its key: maps entry by entry under their own keys,
    // lists element by element under `key`, texts with `scrub`, byte arrays
    // as "<bytes:N>"; everything else is returned unchanged.
    static QVariant scrubValue(const QVariant& value, const QString& key);
    static QVariantMap scrubExtras(const QVariantMap& extras);

    // "-" for the empty text, else the first 12 hex digits of SHA-256 over UTF-8.
    static QString hash(const QString& text);

    // Replaces every e-mail address in free text by its redaction.
    static QString redactEmails(const QString& text);

    // Drops the query and fragment of every URL in free text, leaving
    // "?[redacted]" where there was one.
    static QString stripUrlQueries(const QString& text);

    // Number of user-perceived characters (grapheme clusters).
    static qsizetype characterCount(const QString& text);

    // The extension of the last path component, lower case; empty when none.
    static QString pathExtension(const QString& path);
};

} // namespace vell
