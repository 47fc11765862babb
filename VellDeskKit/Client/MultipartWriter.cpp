/*
 * Builds complete multipart/form-data bodies on disk, so that an upload can be sent from a file.
 * Each write function opens one staging file, appends its parts in order and finishes with keep(),
 * which writes the closing boundary and turns off the removal in the destructor. An exception
 * before that point unwinds through the destructor, which deletes the partial file. After keep()
 * the file is the caller's to remove, and the boundary passed in must also be the one named in the
 * request's Content-Type.
 */
#include "Client/MultipartWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <array>
#include <utility>

namespace vell {

namespace {

QString upperUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// An open staging file that removes itself unless kept.
class StagingFile {
public:
    explicit StagingFile(const QString& prefix)
        : m_file(QDir::temp().filePath(prefix + upperUuid() + QStringLiteral(".multipart")))
    {
        // NewOnly makes the open fail on an existing name instead of overwriting it, and the
        // permissions apply from creation on. When this throws, the destructor does not run, so a
        // file that was already there is left alone.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw StagingFileError(QStringLiteral("Cannot create the upload staging file: ") + m_file.errorString());
    }
    ~StagingFile()
    {
        // Closed first, because Windows refuses to remove a file that is still open.
        m_file.close();
        if (!m_kept)
            QFile::remove(m_file.fileName());
    }
    StagingFile(const StagingFile&) = delete;
    StagingFile& operator=(const StagingFile&) = delete;

    void write(const QByteArray& bytes)
    {
        // A short write counts as a failure too. QFile buffers, so a full disk may show only at
        // the flush in keep().
        if (m_file.write(bytes) != bytes.size())
            throw StagingFileError(QStringLiteral("Cannot write the upload staging file: ") + m_file.errorString());
    }

    void textField(const QString& boundary, const QString& name, const QString& value)
    {
        write("--" + boundary.toUtf8() + "\r\n");
        // The empty line ends the part's headers. The value after it goes out unescaped, so the
        // boundary must not occur in it.
        write("Content-Disposition: form-data; name=\"" + MultipartWriter::headerSafe(name) + "\"\r\n\r\n");
        write(value.toUtf8() + "\r\n");
    }

    // Leaves the part open: the caller writes the content and then a CRLF before the next
    // boundary.
    void fileHead(const QString& boundary, const QString& partName, const QString& fileName, const QString& mimeType)
    {
        write("--" + boundary.toUtf8() + "\r\n");
        write("Content-Disposition: form-data; name=\"" + MultipartWriter::headerSafe(partName) + "\"; filename=\""
            + MultipartWriter::headerSafe(fileName) + "\"\r\n");
        write("Content-Type: " + MultipartWriter::headerSafe(mimeType) + "\r\n\r\n");
    }

    qint64 copyFrom(const QString& localPath)
    {
        QFile source(localPath);
        if (!source.open(QIODevice::ReadOnly))
            throw StagingFileError(QStringLiteral("Cannot read the file to upload: ") + source.errorString());
        // Counts the bytes really read, so the result matches the staged part even if the file
        // changes size meanwhile. A 150000-byte file typically arrives as 65536, 65536 and 18928
        // bytes, then an empty piece.
        qint64 copied = 0;
        for (;;) {
            const QByteArray piece = source.read(MultipartWriter::kCopyPieceBytes);
            if (piece.isEmpty()) {
                // An empty piece means either the end or a read error; without this check a
                // truncated copy would pass for the whole file.
                if (source.error() != QFileDevice::NoError)
                    throw StagingFileError(QStringLiteral("Cannot read the file to upload: ") + source.errorString());
                break;
            }
            copied += piece.size();
            write(piece);
        }
        return copied;
    }

    MultipartWriter::Staged keep(const QString& boundary, qint64 fileBytes)
    {
        write("--" + boundary.toUtf8() + "--\r\n");
        // Flushed while m_kept is still false, so that a late write error still removes the file.
        if (!m_file.flush())
            throw StagingFileError(QStringLiteral("Cannot write the upload staging file: ") + m_file.errorString());
        m_kept = true;
        return { m_file.fileName(), fileBytes };
    }

private:
    QFile m_file;
    bool m_kept = false;
};

bool present(const std::optional<QString>& value)
{
    // An empty string counts as absent, so its field is left out of the body.
    return value && !value->isEmpty();
}

template <std::size_t N>
QString lookup(const std::array<std::pair<const char*, const char*>, N>& table, const QString& extension)
{
    // Only the extension is lowered, so table keys must be lower-case: "PDF" finds "pdf".
    const QString lower = extension.toLower();
    for (const auto& [ext, mime] : table) {
        if (lower == QLatin1String(ext))
            return QString::fromLatin1(mime);
    }
    return QStringLiteral("application/octet-stream");
}

} // namespace

QString MultipartWriter::makeBoundary()
{
    return QStringLiteral("Boundary-") + upperUuid();
}

QByteArray MultipartWriter::headerSafe(const QString& name)
{
    // The name 50%" becomes 50%25%22; with the quotation mark replaced first it would end as
    // 50%2522.
    QByteArray out = name.toUtf8();
    // "%" first, so that an escape already in the name stays distinct.
    out.replace('%', "%25").replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return out;
}

MultipartWriter::Staged MultipartWriter::writeVoiceEnrollment(const QByteArray& audio, const QString& fileName,
    const QString& mimeType, const std::optional<QString>& displayName, const std::optional<QString>& personId,
    const QString& boundary)
{
    StagingFile file(QStringLiteral("vell-enroll-"));
    file.fileHead(boundary, QStringLiteral("audio"), fileName, mimeType);
    file.write(audio);
    // This CRLF belongs to the next delimiter, not to the audio, so the size given to keep()
    // leaves it out.
    file.write("\r\n");
    if (present(displayName))
        file.textField(boundary, QStringLiteral("display_name"), *displayName);
    if (present(personId))
        file.textField(boundary, QStringLiteral("person_id"), *personId);
    return file.keep(boundary, audio.size());
}

MultipartWriter::Staged MultipartWriter::writeItemUpload(const QString& localPath,
    const std::optional<QString>& folderId, const std::optional<QString>& title, const QString& boundary)
{
    // Checked before the staging file exists, so a folder or a missing path fails without touching
    // the disk. copyFrom still reports a file that goes away afterwards.
    const QFileInfo info(localPath);
    if (!info.isFile() || !info.isReadable())
        throw StagingFileError(QStringLiteral("Cannot read the file to upload: ") + info.fileName());
    StagingFile file(QStringLiteral("vell-item-"));
    file.fileHead(boundary, QStringLiteral("file"), info.fileName(), itemUploadMimeType(info.suffix()));
    const qint64 copied = file.copyFrom(localPath);
    file.write("\r\n");
    if (present(folderId))
        file.textField(boundary, QStringLiteral("folder_id"), *folderId);
    if (present(title))
        file.textField(boundary, QStringLiteral("title"), *title);
    return file.keep(boundary, copied);
}

MultipartWriter::Staged MultipartWriter::writeRecordingUpload(const QString& localPath, const QString& fileName,
    const QString& mimeType, const QString& boundary, std::optional<qint64> durationSeconds)
{
    StagingFile file(QStringLiteral("vell-upload-"));
    // A zero or negative duration is left out, as if none were given.
    if (durationSeconds && *durationSeconds > 0)
        file.textField(boundary, QStringLiteral("client_duration_seconds"), QString::number(*durationSeconds));
    file.fileHead(boundary, QStringLiteral("file"), fileName, mimeType);
    const qint64 copied = file.copyFrom(localPath);
    file.write("\r\n");
    // Follows the file part because the count is known only once the copy is done.
    file.textField(boundary, QStringLiteral("client_file_size_bytes"), QString::number(copied));
    return file.keep(boundary, copied);
}

QString MultipartWriter::itemUploadMimeType(const QString& extension)
{
    static constexpr std::array<std::pair<const char*, const char*>, 18> kTable { {
        { "pdf", "application/pdf" },
        { "md", "text/markdown" },
        { "markdown", "text/markdown" },
        { "txt", "text/plain" },
        { "text", "text/plain" },
        { "mp3", "audio/mpeg" },
        { "wav", "audio/wav" },
        { "m4a", "audio/mp4" },
        { "aac", "audio/aac" },
        { "ogg", "audio/ogg" },
        { "oga", "audio/ogg" },
        { "opus", "audio/opus" },
        { "flac", "audio/flac" },
        { "mp4", "video/mp4" },
        { "mov", "video/quicktime" },
        { "mkv", "video/x-matroska" },
        { "webm", "video/webm" },
        { "", "application/octet-stream" },
    } };
    return lookup(kTable, extension);
}

QString MultipartWriter::recordingUploadMimeType(const QString& extension)
{
    // Here "webm" is audio, whereas the item table calls it video; extensions missing here, such
    // as "aac", get lookup's octet-stream fallback.
    static constexpr std::array<std::pair<const char*, const char*>, 7> kTable { {
        { "mp3", "audio/mpeg" },
        { "wav", "audio/wav" },
        { "m4a", "audio/mp4" },
        { "ogg", "audio/ogg" },
        { "webm", "audio/webm" },
        { "opus", "audio/opus" },
        { "flac", "audio/flac" },
    } };
    return lookup(kTable, extension);
}

} // namespace vell
