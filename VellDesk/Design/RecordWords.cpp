/*
 * Turns raw values from server records into text for the screen. A value is first looked up in a
 * table of translatable words, and one the table lacks is tidied into a readable phrase instead,
 * so a new server value still shows as something. Dates take a separate path: parsed, moved to
 * local time and formatted, or shown as received when they cannot be parsed.
 */
#include "Design/RecordWords.h"

#include "Design/DesignSystem.h"
#include "Foundation/Json/ServerDate.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QtGlobal>
#include <chrono>
#include <utility>

namespace vell {

namespace {

// Supplies tr() with the context "RecordWords". The table's QT_TRANSLATE_NOOP entries must name
// the same context, or their translations are not found and the English text shows.
struct RecordWordsTr {
    Q_DECLARE_TR_FUNCTIONS(RecordWords)
};

// Values a record can carry, with the words shown for them. A value means
// the same in every record that carries it, so one table serves them all.
constexpr std::pair<std::string_view, const char*> kWords[] = {
    // Kinds of inbox items and of what a search or a citation points at.
    { "note", QT_TRANSLATE_NOOP("RecordWords", "Note") },
    { "article", QT_TRANSLATE_NOOP("RecordWords", "Article") },
    { "file", QT_TRANSLATE_NOOP("RecordWords", "File") },
    { "document", QT_TRANSLATE_NOOP("RecordWords", "Document") },
    { "pdf", QT_TRANSLATE_NOOP("RecordWords", "PDF document") },
    { "audio", QT_TRANSLATE_NOOP("RecordWords", "Audio") },
    { "video", QT_TRANSLATE_NOOP("RecordWords", "Video") },
    { "image", QT_TRANSLATE_NOOP("RecordWords", "Image") },
    { "link", QT_TRANSLATE_NOOP("RecordWords", "Link") },
    { "recording", QT_TRANSLATE_NOOP("RecordWords", "Recording") },
    { "item", QT_TRANSLATE_NOOP("RecordWords", "Material") },
    { "chat", QT_TRANSLATE_NOOP("RecordWords", "Chat") },
    { "transcript", QT_TRANSLATE_NOOP("RecordWords", "Transcript") },
    { "summary", QT_TRANSLATE_NOOP("RecordWords", "Summary") },
    { "segment", QT_TRANSLATE_NOOP("RecordWords", "Transcript") },
    { "chunk", QT_TRANSLATE_NOOP("RecordWords", "Excerpt") },
    { "person", QT_TRANSLATE_NOOP("RecordWords", "Person") },
    { "topic", QT_TRANSLATE_NOOP("RecordWords", "Topic") },
    { "project", QT_TRANSLATE_NOOP("RecordWords", "Project") },
    { "organization", QT_TRANSLATE_NOOP("RecordWords", "Organization") },
    // Sources.
    { "paste", QT_TRANSLATE_NOOP("RecordWords", "Pasted text") },
    { "url", QT_TRANSLATE_NOOP("RecordWords", "Web link") },
    { "upload", QT_TRANSLATE_NOOP("RecordWords", "Uploaded file") },
    { "share", QT_TRANSLATE_NOOP("RecordWords", "Shared") },
    { "email", QT_TRANSLATE_NOOP("RecordWords", "Email") },
    { "telegram", QT_TRANSLATE_NOOP("RecordWords", "Telegram") },
    { "mcp", QT_TRANSLATE_NOOP("RecordWords", "Connected assistant") },
    // States and statuses.
    { "fetching", QT_TRANSLATE_NOOP("RecordWords", "Reading") },
    { "summarizing", QT_TRANSLATE_NOOP("RecordWords", "Summarizing") },
    { "processing", QT_TRANSLATE_NOOP("RecordWords", "Processing") },
    { "pending", QT_TRANSLATE_NOOP("RecordWords", "Waiting") },
    { "queued", QT_TRANSLATE_NOOP("RecordWords", "Queued") },
    { "running", QT_TRANSLATE_NOOP("RecordWords", "In progress") },
    { "ready", QT_TRANSLATE_NOOP("RecordWords", "Ready") },
    { "succeeded", QT_TRANSLATE_NOOP("RecordWords", "Done") },
    { "completed", QT_TRANSLATE_NOOP("RecordWords", "Done") },
    { "done", QT_TRANSLATE_NOOP("RecordWords", "Done") },
    { "failed", QT_TRANSLATE_NOOP("RecordWords", "Failed") },
    { "error", QT_TRANSLATE_NOOP("RecordWords", "Error") },
    { "paused", QT_TRANSLATE_NOOP("RecordWords", "Paused") },
    { "needs_input", QT_TRANSLATE_NOOP("RecordWords", "Needs input") },
    { "archived", QT_TRANSLATE_NOOP("RecordWords", "Archived") },
    { "open", QT_TRANSLATE_NOOP("RecordWords", "Open") },
    { "active", QT_TRANSLATE_NOOP("RecordWords", "Active") },
    { "inactive", QT_TRANSLATE_NOOP("RecordWords", "Inactive") },
    { "accepted", QT_TRANSLATE_NOOP("RecordWords", "Accepted") },
    { "rejected", QT_TRANSLATE_NOOP("RecordWords", "Rejected") },
    { "expired", QT_TRANSLATE_NOOP("RecordWords", "Expired") },
    { "connected", QT_TRANSLATE_NOOP("RecordWords", "Connected") },
    { "disconnected", QT_TRANSLATE_NOOP("RecordWords", "Not connected") },
    { "revoked", QT_TRANSLATE_NOOP("RecordWords", "Revoked") },
    { "manual_review_required", QT_TRANSLATE_NOOP("RecordWords", "Needs a manual check") },
};

} // namespace

// Makes a phrase from the value's own letters, with no translation. "on_hold" becomes "on hold"
// and then "On hold"; "IN-REVIEW" becomes "IN REVIEW", then "in review", then "In review". Mixed
// case is kept past the first letter.
QString readableValue(std::string_view value)
{
    // The size is passed because a string_view need not end in a null character.
    QString text = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())).trimmed();
    for (QChar& c : text) {
        if (c == u'_' || c == u'-' || c == u'.')
            c = u' ';
    }
    // Runs after the separators became spaces, so doubled or outer ones vanish too: "_a__b" gives
    // "a b".
    text = text.simplified();
    // A value written in capitals ("NOTE") reads as a word, not a shout.
    if (text == text.toUpper())
        text = text.toLower();
    // A value that was empty or held only separators has no first letter to raise, and comes back
    // empty.
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

// Finds the table's word for a value, or nothing, so a caller can tell a known value from an
// unknown one.
std::optional<QString> knownRecordWord(std::string_view value)
{
    // Case and outer spaces are forgiven, separators are not: " Needs_Input " matches
    // "needs_input", while "needs-input" does not. Table names must therefore be lower case to be
    // found at all.
    const std::string lowered
        = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())).trimmed().toLower().toStdString();
    // The table holds English source text and tr() runs at each lookup, so the result follows the
    // translator installed at that moment.
    for (const auto& [name, words] : kWords) {
        if (name == lowered)
            return RecordWordsTr::tr(words);
    }
    return std::nullopt;
}

QString recordWord(std::string_view value)
{
    // The fallback is worked out even when the table has a word, as value_or() takes a finished
    // argument. "chunk" gives "Excerpt" from the table, though the fallback would say "Chunk".
    return knownRecordWord(value).value_or(readableValue(value));
}

QString readableServerDate(std::string_view text, SupportedLanguage language)
{
    const QString asSent = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    const std::optional<Timestamp> time = parseServerDate(asSent.toStdString());
    // Text that does not parse is shown trimmed but otherwise unchanged, rather than as a blank.
    if (!time)
        return asSent;
    // Qt counts in whole milliseconds, so finer fractions are cut off: 0.123456 s becomes 123 ms.
    const auto msecs = std::chrono::duration_cast<std::chrono::milliseconds>(time->time_since_epoch());
    // The count is read as UTC and then moved to the machine's time zone, which can change the
    // day: 22:30 UTC is 01:30 the next day at UTC+3.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs.count(), Qt::UTC).toLocalTime();
    return design::formatDate(local, design::DateStyle::medium, design::DateStyle::shortStyle, language);
}

} // namespace vell
