/*
 * Runs SessionStore on a temporary folder and an in-memory keychain, and checks the sessions it
 * returns as well as the files, modes and log lines it leaves behind. A load answers from
 * session.json; without a usable file it turns to the keychain items and writes what it finds
 * there to the file. The fixture builds the store on first use, so a test can prepare folder, file
 * and keychain beforehand. The final tests use LegacyTokenStore directly, to check how items move
 * between the two keychains.
 */
#include "Foundation/FoundationLog.h"
#include "Foundation/LegacyTokenStore.h"
#include "Foundation/SessionStore.h"
#include "support/FileSizeLimit.h"
#include "support/InMemorySecretStore.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vell {

// Test output never shows the tokens themselves.
void PrintTo(const SessionStore::Session& session, std::ostream* out)
{
    *out << "Session{access " << session.accessToken.size() << " chars, refresh "
         << (session.refreshToken ? "present" : "absent") << ", savedAt " << session.savedAt.time_since_epoch().count()
         << "}";
}

} // namespace vell

using vell::LegacyTokenStore;
using vell::SecretStore;
using vell::SessionStore;
using vell::test::InMemorySecretStore;
using Keychain = vell::SecretStore::Keychain;

namespace {

// Taken from the class's own constants, so that items planted by a test lie where the store looks
// for them.
const QString service = QString::fromLatin1(LegacyTokenStore::service);
const QString accessAccount = QString::fromLatin1(LegacyTokenStore::accessTokenAccount);
const QString refreshAccount = QString::fromLatin1(LegacyTokenStore::refreshTokenAccount);

// Gives 0 when the path cannot be examined, so a missing file fails a comparison with 0600 or
// 0700. Links are followed: the mode is the target's.
mode_t modeOf(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // Drops the file type and keeps the set-id and sticky bits with the permissions, so a stray
    // one of those fails the comparison too.
    return info.st_mode & 07777;
}

// A missing file and an empty one both give an empty array; tests that must tell them apart also
// check that the file exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, as most tests start without the session folder. A failed
// assertion leaves only this helper, not the test that called it. The file is closed on return, so
// the bytes are on disk before the store reads them.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Rounded down because savedAt holds whole seconds. With a clock at 10.7 s the store saves 10,
// which would seem earlier than an unrounded "before" of 10.7.
std::chrono::sys_seconds nowSeconds()
{
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// The session store's own log lines, from the shared capture.
QStringList sessionLines(const vell::test::LogCapture& capture)
{
    QStringList lines;
    for (const auto& entry : capture.entries(vell::loggers::sessionStore()))
        lines.append(entry.message);
    return lines;
}

class SessionStoreTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a usable folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Creates the store on the first call and returns the same object afterwards. The creation is
    // not guarded against threads, so a test that shares the store must call this once before
    // starting them.
    SessionStore& store()
    {
        if (!m_store)
            m_store = std::make_unique<SessionStore>(m_dir.path(), QStringLiteral("VellDesk"), m_secrets);
        return *m_store;
    }
    QString folder() const { return m_dir.filePath(QStringLiteral("VellDesk")); }
    // Spelled out here rather than asked of the store, so that the first test can compare it with
    // sessionFilePath().
    QString file() const { return m_dir.filePath(QStringLiteral("VellDesk/session.json")); }
    // The final `false` turns parse exceptions off: missing or broken content gives a discarded
    // value, for which is_object() is false.
    nlohmann::json fileJson() const { return nlohmann::json::parse(readFile(file()).toStdString(), nullptr, false); }

    QTemporaryDir m_dir;
    std::shared_ptr<InMemorySecretStore> m_secrets = std::make_shared<InMemorySecretStore>();
    // Declared last and so destroyed first, while the folder and the secrets still exist.
    std::unique_ptr<SessionStore> m_store;
};

} // namespace

TEST_F(SessionStoreTest, SaveAndLoadRoundTripWithPrivateModes)
{
    EXPECT_EQ(store().sessionFilePath(), file());
    // The times taken before and after the save bracket savedAt, which the test cannot know
    // exactly.
    const auto before = nowSeconds();
    store().save(QStringLiteral("access-1"), QStringLiteral("refresh-1"));
    const auto after = nowSeconds();

    const auto loaded = store().load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->accessToken, QStringLiteral("access-1"));
    EXPECT_EQ(loaded->refreshToken, QStringLiteral("refresh-1"));
    EXPECT_GE(loaded->savedAt, before);
    EXPECT_LE(loaded->savedAt, after);
    // A second load gives an equal session, so reading neither changes the file nor refreshes
    // savedAt.
    EXPECT_EQ(store().load(), loaded);

    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(modeOf(folder()), 0700u);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("session.json") });
}

TEST_F(SessionStoreTest, FileFormatIsPrettySortedAndWholeSecondUtc)
{
    // A fixed time makes the encoded bytes fully predictable, down to the missing newline at the
    // end.
    const SessionStore::Session session { QStringLiteral("a"), std::nullopt,
        std::chrono::sys_days(std::chrono::year(2025) / 1 / 31) + std::chrono::hours(9) + std::chrono::minutes(30) };
    const QByteArray bytes = SessionStore::encode(session);
    EXPECT_EQ(bytes.toStdString(), "{\n  \"accessToken\": \"a\",\n  \"savedAt\": \"2025-01-31T09:30:00Z\"\n}");
    EXPECT_EQ(SessionStore::decode(bytes), session);

    store().save(QStringLiteral("b"), QStringLiteral("r"));
    const QString text = QString::fromUtf8(readFile(file()));
    // The store stamps the time itself here, so only the shape of savedAt is matched; the rest of
    // the file is literal.
    const QRegularExpression layout(QStringLiteral(R"(^\{\n  "accessToken": "b",\n  "refreshToken": "r",\n)"
                                                   R"(  "savedAt": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"\n\}$)"));
    EXPECT_TRUE(layout.match(text).hasMatch()) << text.toStdString();
}

TEST_F(SessionStoreTest, SaveWithoutRefreshTokenLeavesTheKeyOut)
{
    store().save(QStringLiteral("only-access"), std::nullopt);
    const auto json = fileJson();
    ASSERT_TRUE(json.is_object());
    std::vector<std::string> keys;
    // Comparing the whole list of keys also catches a refreshToken written as null, which a loaded
    // session could not tell from an absent one.
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string> { "accessToken", "savedAt" }));
    const auto loaded = store().load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->refreshToken, std::nullopt);
}

TEST_F(SessionStoreTest, ModesHoldWhateverTheUmaskAndAnExistingFolder)
{
    // A folder left open by something else is closed before the file is written.
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Set explicitly, since the mode mkpath gives depends on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    // With a umask of 0 nothing is masked from the mode a file or folder is created with, so the
    // private modes must come from the store. The umask belongs to the whole process and is put
    // back right after the saves.
    const mode_t previous = ::umask(0);
    store().save(QStringLiteral("a"), std::nullopt);
    // The second save covers replacing a file that already exists.
    store().save(QStringLiteral("b"), std::nullopt);
    ::umask(previous);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(file()), 0600u);
}

TEST_F(SessionStoreTest, MissingIntermediateFoldersAreCreatedPrivate)
{
    // Neither "a" nor "a/b" exists yet. Folders above the session folder must come out private
    // too, not just the last one.
    SessionStore nested(m_dir.filePath(QStringLiteral("a/b")), QStringLiteral("VellDesk"), m_secrets);
    nested.save(QStringLiteral("x"), std::nullopt);
    EXPECT_EQ(modeOf(m_dir.filePath(QStringLiteral("a"))), 0700u);
    EXPECT_EQ(modeOf(m_dir.filePath(QStringLiteral("a/b/VellDesk"))), 0700u);
    EXPECT_TRUE(nested.load());
}

// A file that does not read counts as none, is kept aside whole and 0600
// (never deleted, never logged), and the next save cannot touch it.
TEST_F(SessionStoreTest, UnreadableFilesAreSetAsideSilentlyAndCountAsNone)
{
    const QByteArray oversized
        = R"({"accessToken": ")" + QByteArray(8 * 1024 * 1024, 't') + R"(", "savedAt": "2025-01-31T09:30:00Z"})";
    // The first four are not JSON objects. The rows after them are objects that break a single
    // field: a missing or wrongly typed token or time, a fraction of a second, a blank in place of
    // the "T", no zone, a day February does not have, or hour 24.
    const QByteArray files[] = {
        "not json",
        "[]",
        "",
        QByteArray(300, '\0'),
        R"({"savedAt": "2025-01-31T09:30:00Z"})",
        R"({"accessToken": "a"})",
        R"({"accessToken": 7, "savedAt": "2025-01-31T09:30:00Z"})",
        R"({"accessToken": "a", "refreshToken": 7, "savedAt": "2025-01-31T09:30:00Z"})",
        R"({"accessToken": "a", "savedAt": "2025-01-31T09:30:00.123Z"})",
        R"({"accessToken": "a", "savedAt": "2025-01-31 09:30:00Z"})",
        R"({"accessToken": "a", "savedAt": "2025-01-31T09:30:00"})",
        R"({"accessToken": "a", "savedAt": "2025-02-30T09:30:00Z"})",
        R"({"accessToken": "a", "savedAt": "2025-01-31T24:00:00Z"})",
        R"({"accessToken": "a", "savedAt": 1738315800})",
        // Well-formed but past the size limit: not read, as its token would
        // go out as a header of that size.
        oversized,
    };
    // QDir::System makes the listing include pipes, which the last part of this test needs;
    // AllEntries brings in folders.
    const auto asideFiles = [&] {
        return QDir(folder()).entryList(
            { QStringLiteral("session.json.unreadable-*") }, QDir::AllEntries | QDir::System | QDir::Hidden);
    };
    // Names from earlier rounds. Taking them out of the listing leaves the one file this round has
    // set aside.
    QStringList seen;
    for (const QByteArray& content : files) {
        // Cut short so that a failure on the oversized row does not print megabytes.
        const std::string label = content.left(80).toStdString();
        writeFile(file(), content);
        ::chmod(QFile::encodeName(file()).constData(), 0644);
        // A new capture each round, so that lines logged by the previous round's save are not
        // counted against this load.
        vell::test::LogCapture logs;
        EXPECT_EQ(store().load(), std::nullopt) << label;
        EXPECT_TRUE(sessionLines(logs).isEmpty()) << label;
        EXPECT_FALSE(QFileInfo::exists(file())) << label;
        QStringList aside = asideFiles();
        for (const QString& name : std::as_const(seen))
            aside.removeOne(name);
        // A new name each time, also within one second.
        ASSERT_EQ(aside.size(), 1) << label;
        seen << aside.constFirst();
        const QString kept = folder() + u'/' + aside.constFirst();
        EXPECT_EQ(readFile(kept), content) << label;
        // The file was opened up to 0644 before the load, so 0600 here is the store's doing.
        EXPECT_EQ(modeOf(kept), 0600u) << label;
        // A start with none from here on: a save writes a new file.
        store().save(QStringLiteral("fresh"), std::nullopt);
        // Read again after the save, which must have written a new file and not reused the one set
        // aside.
        EXPECT_EQ(readFile(kept), content) << label;
        // Removal succeeds only if the save really wrote a file, so this checks that as well.
        ASSERT_TRUE(QFile::remove(file()));
    }

    // What is no file at all (a folder, a pipe that would block a reader) is
    // moved aside as it is.
    ASSERT_TRUE(QDir().mkpath(file()));
    EXPECT_EQ(store().load(), std::nullopt);
    // `seen` no longer grows from here on, so the folder counts as one more and the pipe below as
    // two.
    EXPECT_EQ(asideFiles().size(), seen.size() + 1);
    EXPECT_FALSE(QFileInfo::exists(file()));
    // Opening a pipe to read normally waits for a writer. None ever comes here, so a load that
    // simply opened the path would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file()).constData(), 0600), 0);
    EXPECT_EQ(store().load(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_EQ(asideFiles().size(), seen.size() + 2);

    // The largest file that fits still reads, and is left where it is.
    const QByteArray fits(SessionStore::maxFileBytes - 60, 't');
    // The JSON around the token takes 54 bytes, so with 60 held back the file ends 6 bytes below
    // maxFileBytes.
    writeFile(file(), R"({"accessToken": ")" + fits + R"(", "savedAt": "2025-01-31T09:30:00Z"})");
    ASSERT_TRUE(store().load());
    EXPECT_EQ(store().load()->accessToken.size(), fits.size());
    EXPECT_TRUE(QFileInfo::exists(file()));
}

// Set aside through a link, the link moves and its target keeps its mode.
TEST_F(SessionStoreTest, ALinkInTheFilesPlaceIsSetAsideWithoutTouchingItsTarget)
{
    const QString target = m_dir.filePath(QStringLiteral("elsewhere"));
    writeFile(target, "not a session");
    // Differs from the 0600 given to files set aside, so a mode change that followed the link
    // would show.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    ASSERT_TRUE(QDir().mkpath(folder()));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(file()).constData()), 0);
    EXPECT_EQ(store().load(), std::nullopt);
    // exists() follows links and the target is still there, so false means that the link itself
    // has left this place.
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_EQ(modeOf(target), 0644u);
    EXPECT_EQ(readFile(target), "not a session");
}

TEST_F(SessionStoreTest, ReadableVariantsOfTheFile)
{
    using namespace std::chrono;
    const sys_seconds nineThirty = sys_days(year(2025) / 1 / 31) + hours(9) + minutes(30);
    // A null refreshToken reads as absent, and an unknown key does not make the file unreadable.
    writeFile(file(), R"({"accessToken": "a", "refreshToken": null, "extra": [1], "savedAt": "2025-01-31T09:30:00Z"})");
    EXPECT_EQ(store().load(), (SessionStore::Session { QStringLiteral("a"), std::nullopt, nineThirty }));
    // An empty refreshToken stays present, unlike null. The offset is applied: 12:30 at +03:00 is
    // 09:30 UTC, the same moment as above.
    writeFile(file(), R"({"accessToken": "a", "refreshToken": "", "savedAt": "2025-01-31T12:30:00+03:00"})");
    EXPECT_EQ(store().load(), (SessionStore::Session { QStringLiteral("a"), QString(), nineThirty }));
}

TEST_F(SessionStoreTest, NoFileAndEmptyKeychainGivesNoneAndCreatesNothing)
{
    EXPECT_EQ(store().load(), std::nullopt);
    // Loading must not create the folder; that is left until there is something to save.
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(SessionStoreTest, LegacyAccessTokenMovesIntoTheFileAndTheCurrentKeychain)
{
    // Only the access token is planted, and only in the older keychain, so the load has to move
    // the item as well as write the file.
    m_secrets->put(Keychain::legacy, service, accessAccount, "old-access");
    const vell::test::LogCapture log;
    const auto before = nowSeconds();
    const auto loaded = store().load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->accessToken, QStringLiteral("old-access"));
    EXPECT_EQ(loaded->refreshToken, std::nullopt);
    EXPECT_GE(loaded->savedAt, before);
    EXPECT_LE(loaded->savedAt, nowSeconds());

    EXPECT_TRUE(m_secrets->contains(Keychain::dataProtection, service, accessAccount));
    EXPECT_FALSE(m_secrets->contains(Keychain::legacy, service, accessAccount));
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_FALSE(fileJson().contains("refreshToken"));
    // The whole list is compared, so the move logs exactly this line. The check after it makes
    // sure that the token does not appear in the log.
    EXPECT_EQ(sessionLines(log), QStringList { QStringLiteral("Migrating session from Keychain → file") });
    EXPECT_FALSE(log.contains(u"old-access"));

    // The file now answers; the keychain is not asked again.
    EXPECT_EQ(store().load(), loaded);
    // Still one line: a second move would have logged another.
    EXPECT_EQ(sessionLines(log).size(), 1);
}

TEST_F(SessionStoreTest, BothTokensMoveAndTheMoveRepeatsWheneverTheFileIsUnusable)
{
    // The two tokens start in different keychains, so the session has to be put together from
    // both.
    m_secrets->put(Keychain::dataProtection, service, accessAccount, "access");
    m_secrets->put(Keychain::legacy, service, refreshAccount, "refresh");
    const auto first = store().load();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->refreshToken, QStringLiteral("refresh"));
    EXPECT_TRUE(m_secrets->contains(Keychain::dataProtection, service, refreshAccount));

    // The keychain items stay until the session is cleared.
    ASSERT_TRUE(QFile::remove(file()));
    // With the file gone the keychain supplies the session again, and the load writes a new file.
    EXPECT_EQ(store().load()->accessToken, QStringLiteral("access"));
    EXPECT_TRUE(QFileInfo::exists(file()));

    // Unusable only for its half second. Its token "x" differs from the keychain's, so the checks
    // below show which source answered.
    writeFile(file(), R"({"accessToken": "x", "savedAt": "2025-01-31T09:30:00.5Z"})");
    EXPECT_EQ(store().load()->accessToken, QStringLiteral("access"));
    EXPECT_EQ(fileJson().value("accessToken", ""), "access");
    // One item for each account: the refresh token was moved, not copied, and repeated loads added
    // nothing.
    EXPECT_EQ(m_secrets->itemCount(), 2);
}

TEST_F(SessionStoreTest, AStoredFileWinsOverTheKeychain)
{
    store().save(QStringLiteral("new"), std::nullopt);
    // Put in after the save, so both sources hold a token and the result shows which comes first.
    m_secrets->put(Keychain::dataProtection, service, accessAccount, "old");
    EXPECT_EQ(store().load()->accessToken, QStringLiteral("new"));
}

TEST_F(SessionStoreTest, EmptyOrLockedKeychainAccessTokenMovesNothing)
{
    // An empty access token counts as none, and the refresh token beside it is not enough for a
    // session.
    m_secrets->put(Keychain::dataProtection, service, accessAccount, "");
    m_secrets->put(Keychain::dataProtection, service, refreshAccount, "refresh");
    EXPECT_EQ(store().load(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(file()));

    // An item that would need the user's interaction reads as absent.
    m_secrets->put(Keychain::dataProtection, service, accessAccount, "access");
    // The token is now a proper one, so the lock alone is what makes the load come back empty.
    m_secrets->setLocked(Keychain::dataProtection, service, accessAccount, true);
    EXPECT_EQ(store().load(), std::nullopt);
}

TEST_F(SessionStoreTest, MovedSessionIsReturnedEvenWhenItCannotBeWritten)
{
    m_secrets->put(Keychain::dataProtection, service, accessAccount, "access");
    // A folder its owner made read-only: the file cannot be written there.
    ASSERT_TRUE(QDir().mkpath(folder()));
    // The owner may still list and enter the folder but not create anything in it. The mode is
    // restored right after the load, so that the temporary folder can be cleaned up.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0500), 0);
    const vell::test::LogCapture log;
    // The failed write must not reach the caller as an exception: the session is still good for
    // this run, and the failure is only logged.
    const auto loaded = store().load();
    ::chmod(QFile::encodeName(folder()).constData(), 0700);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->accessToken, QStringLiteral("access"));
    const QStringList lines = sessionLines(log);
    // constLast() needs a list that is not empty, so this stops the test first.
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.constLast().startsWith(QStringLiteral("Keychain → file migration: save failed (")))
        << lines.join(u'|').toStdString();
    EXPECT_TRUE(log.containsAt(QtCriticalMsg, u"Keychain → file migration: save failed ("));
}

TEST_F(SessionStoreTest, SaveFailuresThrowTheirCase)
{
    const vell::test::LogCapture log;
    // The session folder's place is taken by a file.
    writeFile(folder(), "not a folder");
    // Caught by hand rather than with EXPECT_THROW, because the error's kind and path are checked
    // as well. ADD_FAILURE covers a save that returns normally.
    try {
        store().save(QStringLiteral("a"), std::nullopt);
        ADD_FAILURE() << "save did not throw";
    } catch (const SessionStore::StorageError& error) {
        EXPECT_EQ(error.kind(), SessionStore::StorageError::Kind::directoryCreationFailed);
        EXPECT_EQ(error.path(), folder());
    }
    EXPECT_TRUE(log.containsAt(QtCriticalMsg, u"Could not create session directory: "));
    // Frees the name, so that the second half can create a real folder there.
    ASSERT_TRUE(QFile::remove(folder()));

    // The file cannot be replaced: the write fails and leaves no temporary file.
    ASSERT_TRUE(QDir().mkpath(file()));
    // A folder now sits at session.json, and a file cannot be renamed over a folder. The session
    // folder itself is fine, so the failure has to be reported as writeFailed.
    try {
        store().save(QStringLiteral("a"), std::nullopt);
        ADD_FAILURE() << "save did not throw";
    } catch (const SessionStore::StorageError& error) {
        EXPECT_EQ(error.kind(), SessionStore::StorageError::Kind::writeFailed);
        EXPECT_FALSE(error.reason().isEmpty());
    }
    EXPECT_TRUE(log.containsAt(QtCriticalMsg, u"Session write failed: "));
    // The one entry left is the folder made above, so the temporary file is gone although the save
    // failed.
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("session.json") });
}

TEST_F(SessionStoreTest, AFailedWriteKeepsTheOldFile)
{
    store().save(QStringLiteral("old"), QStringLiteral("old-refresh"));
    // Kept whole, savedAt included, so the comparison below also notices a file rewritten with the
    // same tokens.
    const auto before = store().load();

    // Set only for the expected kind of error and checked once the block with the limit has ended.
    // Another kind leaves it false.
    bool threw = false;
    {
        // Every write past 16 bytes fails, as on a full disk.
        vell::test::FileSizeLimit limit(16);
        try {
            // The opening brace, the indent and the first key alone take 17 bytes, so even this
            // short session cannot be written in full.
            store().save(QStringLiteral("new"), std::nullopt);
        } catch (const SessionStore::StorageError& error) {
            threw = error.kind() == SessionStore::StorageError::Kind::writeFailed;
        }
    }

    EXPECT_TRUE(threw);
    EXPECT_EQ(store().load(), before);
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("session.json") });
}

TEST_F(SessionStoreTest, ClearRemovesTheFileAndEveryKeychainItem)
{
    store().clear(); // nothing there: no error

    store().save(QStringLiteral("a"), QStringLiteral("r"));
    // Fills both accounts in both keychains, four items in all, so that one missed by clear()
    // shows in the count.
    for (const Keychain keychain : { Keychain::dataProtection, Keychain::legacy }) {
        m_secrets->put(keychain, service, accessAccount, "a");
        m_secrets->put(keychain, service, refreshAccount, "r");
    }
    // The same account name under another service must survive, and is the one item counted below.
    m_secrets->put(Keychain::dataProtection, QStringLiteral("other.service"), accessAccount, "kept");
    store().clear();
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_EQ(m_secrets->itemCount(), 1);
    // An item left in the keychain would bring the session back here through the move into the
    // file.
    EXPECT_EQ(store().load(), std::nullopt);
}

TEST_F(SessionStoreTest, ConcurrentSavesAndLoadsNeverSeeAPartialFile)
{
    // This first save creates the store before the threads share it and gives the readers a file
    // from the start. The keychain is empty, so it cannot hide a miss.
    store().save(QStringLiteral("start"), std::nullopt);
    // Atomic because two threads count into it.
    std::atomic<int> misses { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value, as the loop goes on changing it while the threads run. Threads
        // 0 and 2 save, 1 and 3 load, 20 times each.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                if (t % 2 == 0)
                    store().save(QStringLiteral("token-%1-%2").arg(t).arg(i), QStringLiteral("refresh"));
                else if (!store().load())
                    ++misses;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Read after the joins, when the count is final. A moment without a file, or a file half
    // written, would have made a load return none.
    EXPECT_EQ(misses.load(), 0);
}

TEST(LegacyTokenStore, ReadMovesLegacyItemsAndDeleteCoversBothKeychains)
{
    // Declared before the token store that works on it, and so destroyed after it.
    InMemorySecretStore secrets;
    const LegacyTokenStore keychain(secrets);
    EXPECT_EQ(keychain.read(accessAccount), std::nullopt);
    // Deleting what does not exist counts as success, which lets clear() run on an empty keychain.
    EXPECT_TRUE(keychain.deleteItem(accessAccount)); // exists nowhere

    secrets.put(Keychain::legacy, service, accessAccount, "legacy");
    // The read itself moves the item: afterwards the older keychain no longer holds it and the
    // current one does.
    EXPECT_EQ(keychain.read(accessAccount), QStringLiteral("legacy"));
    EXPECT_FALSE(secrets.contains(Keychain::legacy, service, accessAccount));
    EXPECT_TRUE(secrets.contains(Keychain::dataProtection, service, accessAccount));

    // Saving replaces copies in both keychains by one current item.
    secrets.put(Keychain::legacy, service, accessAccount, "stale");
    // Both keychains hold a copy at this point, "legacy" in the current one and "stale" in the
    // older one. Were the stale copy left behind, it could come back once the current item is
    // gone.
    EXPECT_TRUE(keychain.save(accessAccount, QStringLiteral("fresh")));
    EXPECT_FALSE(secrets.contains(Keychain::legacy, service, accessAccount));
    EXPECT_EQ(keychain.read(accessAccount), QStringLiteral("fresh"));

    EXPECT_TRUE(keychain.deleteItem(accessAccount));
    // Counts items in both keychains, so nothing is left in either.
    EXPECT_EQ(secrets.itemCount(), 0);

    // With a failing backend the delete reports false, unlike the delete of an absent item above:
    // the caller can tell "nothing there" from "could not remove".
    secrets.setFailing(true);
    EXPECT_FALSE(keychain.deleteItem(accessAccount));
    EXPECT_FALSE(keychain.save(accessAccount, QStringLiteral("x")));
}

TEST(LegacyTokenStore, ItemsThatAreNotTextReadAsAbsent)
{
    InMemorySecretStore secrets;
    const LegacyTokenStore keychain(secrets);
    // The byte 0xFF never occurs in UTF-8, so these bytes cannot be decoded. The item reads as
    // absent instead of giving a token with replacement characters.
    secrets.put(Keychain::dataProtection, service, accessAccount, QByteArray("\xff\xfe", 2));
    EXPECT_EQ(keychain.read(accessAccount), std::nullopt);
    // A lone surrogate cannot become UTF-8: nothing is saved.
    EXPECT_FALSE(keychain.save(refreshAccount, QString(QChar(0xD800))));
    // The refused save must not leave an empty or altered item behind, which a later read would
    // take for a token.
    EXPECT_FALSE(secrets.contains(Keychain::dataProtection, service, refreshAccount));
}
