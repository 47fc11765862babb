#pragma once

#include "Foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <optional>

class QFile;

namespace vell {

// A staging file that could not be made, read or written.
class StagingFileError final : public Error {
public:
    explicit StagingFileError(QString description)
        : m_description(std::move(description))
    {
    }
    QString localizedDescription() const override { return m_description; }
    QString typeName() const override { return QStringLiteral("StagingFileError"); }

private:
    QString m_description;
};

// Writes the multipart/form-data bodies of the three uploads into staging
// files in the temporary folder ("<prefix><UUID>.multipart", created 0600).
// Every writer is synchronous and meant for a worker thread; a writer that
// fails removes its partial file and throws StagingFileError. Field and file
// names have their quotation marks, CR and LF percent-encoded so they cannot
// break out of the header line.
class MultipartWriter final {
public:
    static constexpr qint64 kCopyPieceBytes = 65536;

    struct Staged {
        QString path;
        qint64 fileBytes = 0; // bytes of the file part copied
    };

    // "Boundary-" + a new upper-case UUID.
    static QString makeBoundary();

    static Staged writeVoiceEnrollment(const QByteArray& audio, const QString& fileName, const QString& mimeType,
        const std::optional<QString>& displayName, const std::optional<QString>& personId, const QString& boundary);
    // The file is streamed from disk in pieces, never held whole.
    static Staged writeItemUpload(const QString& localPath, const std::optional<QString>& folderId,
        const std::optional<QString>& title, const QString& boundary);
    static Staged writeRecordingUpload(const QString& localPath, const QString& fileName, const QString& mimeType,
        const QString& boundary, std::optional<qint64> durationSeconds);

    static QString itemUploadMimeType(const QString& extension);
    static QString recordingUploadMimeType(const QString& extension);

    // "%", quotation marks, CR and LF percent-encoded: a name can neither end
    // its quoted header value early nor pass for another name.
    static QByteArray headerSafe(const QString& name);
};

} // namespace vell
