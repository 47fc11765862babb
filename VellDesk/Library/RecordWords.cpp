#include "Library/RecordWords.h"

#include "Design/DesignSystem.h"
#include "Foundation/Json/ServerDate.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QtGlobal>
#include <chrono>
#include <utility>

namespace vell {

namespace {

struct RecordWordsTr {
    Q_DECLARE_TR_FUNCTIONS(RecordWords)
};

// Values a record can carry, with the words shown for them. A value means
// the same in every record that carries it, so one table serves them all.
constexpr std::pair<std::string_view, const char*> kWords[] = {
    // Kinds of inbox items and of what a search or a citation points at.
    //: Kind of an item, search hit or citation: a note
    { "note", QT_TRANSLATE_NOOP("RecordWords", "Note") },
    //: Kind of an item, search hit or citation: an article
    { "article", QT_TRANSLATE_NOOP("RecordWords", "Article") },
    //: Kind of an item, search hit or citation: a file
    { "file", QT_TRANSLATE_NOOP("RecordWords", "File") },
    //: Kind of an item, search hit or citation: a document
    { "document", QT_TRANSLATE_NOOP("RecordWords", "Document") },
    { "pdf", QT_TRANSLATE_NOOP("RecordWords", "PDF document") },
    //: Kind of an item, search hit or citation: an audio file
    { "audio", QT_TRANSLATE_NOOP("RecordWords", "Audio") },
    //: Kind of an item, search hit or citation: a video
    { "video", QT_TRANSLATE_NOOP("RecordWords", "Video") },
    //: Kind of an item, search hit or citation: an image
    { "image", QT_TRANSLATE_NOOP("RecordWords", "Image") },
    //: Kind of an item, search hit or citation: a web link
    { "link", QT_TRANSLATE_NOOP("RecordWords", "Link") },
    //: Kind of an item, search hit or citation: a recording (a noun)
    { "recording", QT_TRANSLATE_NOOP("RecordWords", "Recording") },
    //: Kind of an item, search hit or citation: an added text or link
    { "item", QT_TRANSLATE_NOOP("RecordWords", "Material") },
    //: Kind of an item, search hit or citation: a conversation with the assistant
    { "chat", QT_TRANSLATE_NOOP("RecordWords", "Chat") },
    //: Kind of an item, search hit or citation: a transcript
    { "transcript", QT_TRANSLATE_NOOP("RecordWords", "Transcript") },
    //: Kind of an item, search hit or citation: a summary
    { "summary", QT_TRANSLATE_NOOP("RecordWords", "Summary") },
    //: Kind of an item, search hit or citation: a passage of a transcript
    { "segment", QT_TRANSLATE_NOOP("RecordWords", "Transcript") },
    //: Kind of an item, search hit or citation: an excerpt of a text
    { "chunk", QT_TRANSLATE_NOOP("RecordWords", "Excerpt") },
    //: Kind of an item, search hit or citation: a person
    { "person", QT_TRANSLATE_NOOP("RecordWords", "Person") },
    //: Kind of an item, search hit or citation: a topic
    { "topic", QT_TRANSLATE_NOOP("RecordWords", "Topic") },
    //: Kind of an item, search hit or citation: a project
    { "project", QT_TRANSLATE_NOOP("RecordWords", "Project") },
    //: Kind of an item, search hit or citation: an organisation
    { "organization", QT_TRANSLATE_NOOP("RecordWords", "Organization") },
    // Sources.
    { "paste", QT_TRANSLATE_NOOP("RecordWords", "Pasted text") },
    { "url", QT_TRANSLATE_NOOP("RecordWords", "Web link") },
    { "upload", QT_TRANSLATE_NOOP("RecordWords", "Uploaded file") },
    //: Where an item came from: shared with the user
    { "share", QT_TRANSLATE_NOOP("RecordWords", "Shared") },
    //: Where an item came from: an e-mail
    { "email", QT_TRANSLATE_NOOP("RecordWords", "Email") },
    //: Where an item came from: the Telegram bot (a brand name)
    { "telegram", QT_TRANSLATE_NOOP("RecordWords", "Telegram") },
    { "mcp", QT_TRANSLATE_NOOP("RecordWords", "Connected assistant") },
    // States and statuses.
    //: Status of a record or a job: fetching its content
    { "fetching", QT_TRANSLATE_NOOP("RecordWords", "Reading") },
    //: Status of a record or a job: being summarised
    { "summarizing", QT_TRANSLATE_NOOP("RecordWords", "Summarizing") },
    //: Status of a record or a job: being processed
    { "processing", QT_TRANSLATE_NOOP("RecordWords", "Processing") },
    //: Status of a record or a job: not started yet
    { "pending", QT_TRANSLATE_NOOP("RecordWords", "Waiting") },
    //: Status of a record or a job: queued
    { "queued", QT_TRANSLATE_NOOP("RecordWords", "Queued") },
    { "running", QT_TRANSLATE_NOOP("RecordWords", "In progress") },
    //: Status of a record or a job: ready
    { "ready", QT_TRANSLATE_NOOP("RecordWords", "Ready") },
    //: Status of a record or a job: finished
    { "succeeded", QT_TRANSLATE_NOOP("RecordWords", "Done") },
    //: Status of a record or a job: finished
    { "completed", QT_TRANSLATE_NOOP("RecordWords", "Done") },
    //: Status of a record or a job: finished
    { "done", QT_TRANSLATE_NOOP("RecordWords", "Done") },
    //: Status of a record or a job: failed
    { "failed", QT_TRANSLATE_NOOP("RecordWords", "Failed") },
    //: Status of a record or a job: ended in an error
    { "error", QT_TRANSLATE_NOOP("RecordWords", "Error") },
    //: Status of a record or a job: paused
    { "paused", QT_TRANSLATE_NOOP("RecordWords", "Paused") },
    { "needs_input", QT_TRANSLATE_NOOP("RecordWords", "Needs input") },
    //: Status of a record or a job: archived
    { "archived", QT_TRANSLATE_NOOP("RecordWords", "Archived") },
    //: Status of a record or a job: open, not yet resolved
    { "open", QT_TRANSLATE_NOOP("RecordWords", "Open") },
    //: Status of a record or a job: active
    { "active", QT_TRANSLATE_NOOP("RecordWords", "Active") },
    //: Status of a record or a job: inactive
    { "inactive", QT_TRANSLATE_NOOP("RecordWords", "Inactive") },
    //: Status of a record or a job: accepted
    { "accepted", QT_TRANSLATE_NOOP("RecordWords", "Accepted") },
    //: Status of a record or a job: rejected
    { "rejected", QT_TRANSLATE_NOOP("RecordWords", "Rejected") },
    //: Status of a record or a job: expired
    { "expired", QT_TRANSLATE_NOOP("RecordWords", "Expired") },
    //: Status of a record or a job: connected
    { "connected", QT_TRANSLATE_NOOP("RecordWords", "Connected") },
    { "disconnected", QT_TRANSLATE_NOOP("RecordWords", "Not connected") },
    //: Status of a record or a job: access withdrawn
    { "revoked", QT_TRANSLATE_NOOP("RecordWords", "Revoked") },
    { "manual_review_required", QT_TRANSLATE_NOOP("RecordWords", "Needs a manual check") },
};

} // namespace

QString readableValue(std::string_view value)
{
    QString text = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())).trimmed();
    for (QChar& c : text) {
        if (c == u'_' || c == u'-' || c == u'.')
            c = u' ';
    }
    text = text.simplified();
    // A value written in capitals ("NOTE") reads as a word, not a shout.
    if (text == text.toUpper())
        text = text.toLower();
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

std::optional<QString> knownRecordWord(std::string_view value)
{
    const std::string lowered
        = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())).trimmed().toLower().toStdString();
    for (const auto& [name, words] : kWords) {
        if (name == lowered)
            return RecordWordsTr::tr(words);
    }
    return std::nullopt;
}

QString recordWord(std::string_view value)
{
    return knownRecordWord(value).value_or(readableValue(value));
}

QString readableServerDate(std::string_view text, SupportedLanguage language)
{
    const QString asSent = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    const std::optional<Timestamp> time = parseServerDate(asSent.toStdString());
    if (!time)
        return asSent;
    const auto msecs = std::chrono::duration_cast<std::chrono::milliseconds>(time->time_since_epoch());
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs.count(), Qt::UTC).toLocalTime();
    return design::formatDate(local, design::DateStyle::medium, design::DateStyle::shortStyle, language);
}

} // namespace vell
