/*
 * Keeps one session as a JSON file and falls back on the older token store when that file gives
 * none. The public load(), save() and clear() take the mutex and hand over to the private helpers,
 * which expect it held; the mutex is not recursive, so a helper must not call a public operation.
 * Loading goes from file to decode(), then to migration, which writes what it found through the
 * same path as save(). Storage failures are logged and announced before they are thrown as
 * StorageError.
 */
#include "Foundation/SessionStore.h"

#include "Foundation/FoundationLog.h"
#include "Foundation/LegacyTokenStore.h"
#include "Foundation/PrivateFiles.h"
#include "Foundation/ProcessWide.h"
#include "Foundation/SecretStore.h"
#include "Foundation/StorageFailures.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace vell {

namespace {

// The file's bytes when it is a plain file that opens and is no larger than
// the session file may be; none otherwise (a pipe in its place is never
// opened, which would wait for a writer).
std::optional<QByteArray> readSessionFile(const QString& path)
{
    struct stat info { };
    // stat() follows symbolic links, so a link to a plain file is read like the file itself.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asking for one byte over the limit tells a full file from an oversized one: 65536 bytes are
    // accepted, 65537 are refused, even if the file grew after the stat() above.
    QByteArray bytes = file.read(SessionStore::maxFileBytes + 1);
    if (bytes.size() > SessionStore::maxFileBytes)
        return std::nullopt;
    return bytes;
}

// lstat() looks at the entry itself, so a dangling link counts as there and loadLocked() sets it
// aside instead of taking the file for missing.
bool isThere(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

ProcessWide<std::shared_ptr<SecretStore>>& sharedSecretStore()
{
    // A local static is built on first call, so installing and using the store reach the same
    // holder whatever the order of static initialisation.
    static ProcessWide<std::shared_ptr<SecretStore>> secrets("the secret store of SessionStore::shared()");
    return secrets;
}

QString systemError(int error)
{
    return PrivateFiles::describeErrno(error);
}

// "2025-01-31T09:30:00Z": RFC 3339 in UTC, whole seconds.
QString formatSavedAt(std::chrono::sys_seconds time)
{
    using namespace std::chrono;
    // floor, not truncation towards zero, keeps the time of day non-negative before 1970: one
    // second before the epoch gives 1969-12-31T23:59:59Z.
    const sys_days day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss clock(time - day);
    return QString::asprintf("%04d-%02u-%02uT%02d:%02d:%02dZ", int(date.year()), unsigned(date.month()),
        unsigned(date.day()), int(clock.hours().count()), int(clock.minutes().count()), int(clock.seconds().count()));
}

// RFC 3339 date-time with whole seconds and a "Z" or "+hh:mm" offset;
// fractional seconds and out-of-range fields are refused.
std::optional<std::chrono::sys_seconds> parseSavedAt(const QString& text)
{
    using namespace std::chrono;
    // Groups 1 to 6 are the date and time; then either group 7 holds "Z", or groups 8 to 10 hold
    // the sign, hours and minutes of the offset.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:(Z)|([+-])(\d{2}):(\d{2}))$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto field = [&](int index) { return match.capturedView(index).toInt(); };
    const year_month_day date { year(field(1)), month(unsigned(field(2))), day(unsigned(field(3))) };
    const int hour = field(4);
    const int minute = field(5);
    const int second = field(6);
    // The pattern only counts digits; ok() refuses days the calendar lacks, such as 2025-02-30. A
    // leap second (":60") is refused too.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    seconds offset { 0 };
    if (!match.hasCaptured(7)) {
        const int offsetHours = field(9);
        const int offsetMinutes = field(10);
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offset = hours(offsetHours) + minutes(offsetMinutes);
        if (match.capturedView(8) == u"-")
            offset = -offset;
    }
    // Local time less its offset is UTC: 12:30:00+03:00 becomes 09:30:00Z, and 04:30:00-05:00
    // becomes the same instant, since its offset was negated.
    return sys_days(date) + hours(hour) + minutes(minute) + seconds(second) - offset;
}

} // namespace

SessionStore::StorageError::StorageError(Kind kind, QString path, QString reason)
    : KindedError(kind)
    , m_path(std::move(path))
    , m_reason(std::move(reason))
{
}

QString SessionStore::StorageError::localizedDescription() const
{
    switch (kind()) {
    case Kind::directoryCreationFailed:
        return QStringLiteral("Could not create the session folder: %1").arg(m_reason);
    case Kind::writeFailed:
        break;
    }
    return QStringLiteral("Could not save the session: %1").arg(m_reason);
}

SessionStore& SessionStore::shared()
{
    static SessionStore store = [] {
        QString dataLocation = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (dataLocation.isEmpty())
            dataLocation = QDir::homePath() + QStringLiteral("/.local/share");
        // The mutex makes a store impossible to copy or move; returning the temporary directly
        // builds it in place in the static, which a named local would not.
        return SessionStore(dataLocation, QString::fromLatin1(defaultDirectoryName), sharedSecretStore().use());
    }();
    return store;
}

void SessionStore::setSharedSecretStore(std::shared_ptr<SecretStore> secrets)
{
    sharedSecretStore().install(std::move(secrets));
}

SessionStore::SessionStore(
    const QString& dataLocation, const QString& directoryName, std::shared_ptr<SecretStore> secrets)
    : m_directoryPath(QDir(dataLocation).filePath(directoryName))
    , m_secrets(std::move(secrets))
{
}

QString SessionStore::sessionFilePath() const
{
    return QDir(m_directoryPath).filePath(QString::fromLatin1(fileName));
}

std::optional<SessionStore::Session> SessionStore::load()
{
    // Held through a migration as well, so no save or clear from another thread can fall between
    // reading the old tokens and writing them to the file.
    const std::lock_guard lock(m_mutex);
    return loadLocked();
}

void SessionStore::save(const QString& accessToken, const std::optional<QString>& refreshToken)
{
    const std::lock_guard lock(m_mutex);
    // Cut to the seconds the file keeps, so the session compares equal to itself after encode()
    // and decode().
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    writeLocked(Session { accessToken, refreshToken, now });
}

void SessionStore::clear()
{
    const std::lock_guard lock(m_mutex);
    clearLocked();
}

QByteArray SessionStore::encode(const Session& session)
{
    // nlohmann::json keeps object keys sorted.
    nlohmann::json object = nlohmann::json::object();
    object["accessToken"] = session.accessToken.toStdString();
    // Without a refresh token the key is left out; decode() reads a missing key and a null alike
    // as none.
    if (session.refreshToken)
        object["refreshToken"] = session.refreshToken->toStdString();
    object["savedAt"] = formatSavedAt(session.savedAt).toStdString();
    const std::string text = object.dump(2);
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<SessionStore::Session> SessionStore::decode(const QByteArray& bytes)
{
    // With exceptions off, malformed text gives a discarded value, which is not an object either,
    // so the check below covers both. Unknown keys are ignored.
    const nlohmann::json object = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!object.is_object())
        return std::nullopt;
    // Points into `object`, so the result is valid only while that lives; null when the key is
    // missing or its value is not a string.
    const auto text = [&](const char* key) -> const std::string* {
        const auto found = object.find(key);
        return found != object.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
    };
    const std::string* access = text("accessToken");
    const std::string* savedAt = text("savedAt");
    if (!access || !savedAt)
        return std::nullopt;

    Session session;
    session.accessToken = QString::fromStdString(*access);
    if (const std::string* refresh = text("refreshToken")) {
        session.refreshToken = QString::fromStdString(*refresh);
    } else if (const auto found = object.find("refreshToken"); found != object.end() && !found->is_null()) {
        // A refresh token of another type, such as a number, spoils the whole record; it is not
        // quietly dropped.
        return std::nullopt;
    }
    const std::optional<std::chrono::sys_seconds> date = parseSavedAt(QString::fromStdString(*savedAt));
    if (!date)
        return std::nullopt;
    session.savedAt = *date;
    return session;
}

std::optional<SessionStore::Session> SessionStore::loadLocked()
{
    const QString path = sessionFilePath();
    if (isThere(path)) {
        if (const std::optional<QByteArray> bytes = readSessionFile(path))
            if (std::optional<Session> stored = decode(*bytes))
                return stored;
        // An unreadable file counts as none, and the older tokens decide;
        // it is kept aside, out of the way of the next save, unlogged.
        PrivateFiles::setAside(path);
    }

    std::optional<Session> moved = migrateFromKeychain();
    if (!moved)
        return std::nullopt;
    // A failed write does not cost the user the session: the tokens are still returned, and as
    // migration deletes nothing from the secret store, a later load can try again.
    try {
        writeLocked(*moved);
    } catch (const StorageError& error) {
        qCCritical(loggers::sessionStore, "Keychain → file migration: save failed (%s)",
            qUtf8Printable(error.localizedDescription()));
    }
    return moved;
}

void SessionStore::writeLocked(const Session& session)
{
    if (const int error = PrivateFiles::makeFolder(m_directoryPath); error != 0) {
        const QString reason = systemError(error);
        qCCritical(loggers::sessionStore, "Could not create session directory: %s", qUtf8Printable(reason));
        StorageFailures::report(StorageFailures::Data::signIn, m_directoryPath);
        throw StorageError(StorageError::Kind::directoryCreationFailed, m_directoryPath, reason);
    }

    // Encoded before the session file is touched, so a failure here leaves the old one whole. It
    // is not announced to StorageFailures, as the disk is not at fault.
    QByteArray bytes;
    try {
        bytes = encode(session);
    } catch (const nlohmann::json::exception& error) {
        // The library's message can quote the offending bytes: keep it out.
        const QString reason = QStringLiteral("JSON error %1").arg(error.id);
        qCCritical(loggers::sessionStore, "Session encode failed: %s", qUtf8Printable(reason));
        throw StorageError(StorageError::Kind::writeFailed, sessionFilePath(), reason);
    }

    if (const int error = PrivateFiles::writeAtomically(sessionFilePath(), bytes); error != 0) {
        const QString reason = systemError(error);
        qCCritical(loggers::sessionStore, "Session write failed: %s", qUtf8Printable(reason));
        // Reports the folder, not the file, so that this and a failed folder creation count as one
        // announcement.
        StorageFailures::report(StorageFailures::Data::signIn, m_directoryPath);
        throw StorageError(StorageError::Kind::writeFailed, sessionFilePath(), reason);
    }
}

void SessionStore::clearLocked()
{
    QFile::remove(sessionFilePath());
    if (!m_secrets)
        return;
    // The older tokens must go along with the file: left behind, they would be migrated by the
    // next load() and bring the session back after sign-out.
    const LegacyTokenStore keychain(*m_secrets);
    keychain.deleteItem(QString::fromLatin1(LegacyTokenStore::accessTokenAccount));
    keychain.deleteItem(QString::fromLatin1(LegacyTokenStore::refreshTokenAccount));
}

std::optional<SessionStore::Session> SessionStore::migrateFromKeychain()
{
    if (!m_secrets)
        return std::nullopt;
    const LegacyTokenStore keychain(*m_secrets);
    const std::optional<QString> access = keychain.read(QString::fromLatin1(LegacyTokenStore::accessTokenAccount));
    // The access token decides: absent or empty, there is no session to move, while a missing
    // refresh token is accepted.
    if (!access || access->isEmpty())
        return std::nullopt;
    std::optional<QString> refresh = keychain.read(QString::fromLatin1(LegacyTokenStore::refreshTokenAccount));
    qCInfo(loggers::sessionStore, "Migrating session from Keychain → file");
    // Only the tokens are read from the old store, so the session is dated to the moment of
    // migration.
    return Session { *access, std::move(refresh),
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) };
}

} // namespace vell
