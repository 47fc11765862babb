#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vell {

// Where an inbox file upload stands. Five phases carry the sentence the
// screen shows; `idle` and `selected` carry none.
class InboxUploadPhase final {
public:
    enum class Kind { preparing, uploading, processing, added, failed, idle, selected };

    InboxUploadPhase() = default;
    static InboxUploadPhase idle() { return InboxUploadPhase(Kind::idle, {}); }
    static InboxUploadPhase selected() { return InboxUploadPhase(Kind::selected, {}); }
    static InboxUploadPhase preparing(QString message) { return { Kind::preparing, std::move(message) }; }
    static InboxUploadPhase uploading(QString message) { return { Kind::uploading, std::move(message) }; }
    static InboxUploadPhase processing(QString message) { return { Kind::processing, std::move(message) }; }
    static InboxUploadPhase added(QString message) { return { Kind::added, std::move(message) }; }
    static InboxUploadPhase failed(QString message) { return { Kind::failed, std::move(message) }; }

    Kind kind() const { return m_kind; }
    // The sentence of a phase that has one.
    std::optional<QString> message() const
    {
        if (m_kind == Kind::idle || m_kind == Kind::selected)
            return std::nullopt;
        return m_message;
    }
    // An upload is being prepared or sent.
    bool isRunning() const { return m_kind == Kind::preparing || m_kind == Kind::uploading; }

    bool operator==(const InboxUploadPhase& other) const
    {
        return m_kind == other.m_kind && message() == other.message();
    }

private:
    InboxUploadPhase(Kind kind, QString message)
        : m_kind(kind)
        , m_message(std::move(message))
    {
    }
    Kind m_kind = Kind::idle;
    QString m_message;
};

// The file picked for an inbox upload.
struct PendingInboxUploadFile {
    // The local path of the picked file.
    QString url;
    // Its last path component; every upload message names it.
    QString filename;
    std::optional<qint64> byteCount;
    // The file's type as the MIME database describes it; none when it has no description.
    std::optional<QString> typeDescription;

    bool operator==(const PendingInboxUploadFile&) const = default;
};

// The MIME types the inbox accepts for upload, in order: PDF, plain text,
// HTML, RTF, CSV, JSON, audio, video, then those the MIME database knows for
// the extensions md, doc, docx, pptx, xlsx, mkv, webm, opus, ogg.
QStringList inboxUploadContentTypes();
// The file picker's name filters for those types (one line with every
// pattern, then one per type).
QStringList inboxUploadNameFilters();

} // namespace vell
