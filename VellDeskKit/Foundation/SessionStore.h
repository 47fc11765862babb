#pragma once

#include "Foundation/KindedError.h"

#include <QString>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace vell {

class SecretStore;

// Keeps the signed-in user's tokens between launches in "session.json" in the
// application's data folder. Every load reads the file anew and every save
// rewrites it whole. A file that cannot be read is set aside
// ("session.json.unreadable-<time>", 0600). When the file is missing or
// unreadable, tokens that older releases kept in the secret store are copied
// into it; they are deleted only by clear().
//
// Operations are serialised by one lock and run synchronously on the caller's
// thread, so loads, saves and clears never interleave and a caller sees its
// own save on its next load. None calls back into its caller.
class SessionStore final {
public:
    struct Session {
        QString accessToken;
        std::optional<QString> refreshToken;
        // Whole seconds: exactly what the file keeps.
        std::chrono::sys_seconds savedAt;

        bool operator==(const Session&) const = default;
    };

    enum class StorageErrorKind {
        directoryCreationFailed, // the session folder could not be created
        writeFailed, // the record could not be encoded or written
    };

    class StorageError final : public KindedError<StorageErrorKind> {
    public:
        StorageError(Kind kind, QString path, QString reason);

        // The folder (directoryCreationFailed) or file (writeFailed) concerned.
        const QString& path() const { return m_path; }
        // The underlying failure, e.g. the system's text for errno.
        const QString& reason() const { return m_reason; }

        QString localizedDescription() const override;
        QString typeName() const override { return QStringLiteral("SessionStore.StorageError"); }

    private:
        QString m_path;
        QString m_reason;
    };

    static constexpr auto fileName = "session.json";
    // Two tokens and a date take a few kilobytes: a larger file is not a
    // session, and is never read into memory (nor sent as a header).
    static constexpr qint64 maxFileBytes = 64 * 1024;
    static constexpr auto defaultDirectoryName = "VellDesk";

    // The process-wide store in the user's data folder. The secret store that
    // may hold older tokens is the one the composition root installed with
    // setSharedSecretStore(); using the store before that, or installing
    // after first use, ends the process with a message.
    static SessionStore& shared();
    static void setSharedSecretStore(std::shared_ptr<SecretStore> secrets);

    // A store whose file lives in `dataLocation`/`directoryName`.
    SessionStore(const QString& dataLocation, const QString& directoryName, std::shared_ptr<SecretStore> secrets);

    SessionStore(const SessionStore&) = delete;
    SessionStore& operator=(const SessionStore&) = delete;

    // The stored session, or the one moved from the secret store; none when
    // neither holds one. Never throws.
    std::optional<Session> load();

    // Stamps the tokens with the current time and replaces the file
    // atomically; the old file stays as it was when this throws StorageError.
    void save(const QString& accessToken, const std::optional<QString>& refreshToken);

    // Removes the file and the older tokens. Never throws.
    void clear();

    QString sessionFilePath() const;

    // The file's text: pretty-printed JSON with sorted keys.
    static QByteArray encode(const Session& session);
    // None when the bytes are not a session file.
    static std::optional<Session> decode(const QByteArray& bytes);

private:
    std::optional<Session> loadLocked();
    void writeLocked(const Session& session);
    void clearLocked();
    std::optional<Session> migrateFromKeychain();

    QString m_directoryPath;
    std::shared_ptr<SecretStore> m_secrets;
    std::mutex m_mutex;
};

} // namespace vell
