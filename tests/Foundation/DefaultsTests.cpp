/*
 * Checks a settings store kept in one file, with values looked up in three layers: command-line
 * arguments first, then what the file holds, then registered defaults. Opening reads the file and
 * moves aside what can't be used; changes go to the file when made, unless writes are held.
 * Failures are announced through the shared StorageFailures object a turn of the event loop later,
 * so tests set up their signal spies first and then wait. Tests that reopen the file close the
 * earlier Defaults first, to see what was really stored.
 */
#include "Foundation/Defaults.h"
#include "Foundation/StorageFailures.h"
#include "Foundation/Text/LanguageManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// `bytes` as the whole of the file at `path`.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// Each test starts from its own state: what an earlier one announced (the
// announcements come a turn of the event loop later) is delivered and
// forgotten before it begins.
class DefaultsTest : public ::testing::Test {
protected:
    void SetUp() override { forgetAnnouncements(); }
    void TearDown() override { forgetAnnouncements(); }
    static void forgetAnnouncements()
    {
        // Delivery comes before the reset: in the other order, announcements still queued would
        // arrive afterwards and count towards the next test.
        QCoreApplication::sendPostedEvents();
        vell::StorageFailures::shared().reset();
    }

    QString path() const { return m_dir.filePath(QStringLiteral("VellDesk.conf")); }
    // Returned by pointer so a test can end the store's life with reset() and open the same file
    // again. The default arguments hold just the program name, which gives no overrides.
    std::unique_ptr<vell::Defaults> open(const QStringList& arguments = { QStringLiteral("velldesk") }) const
    {
        return std::make_unique<vell::Defaults>(path(), arguments);
    }

    // Created anew for each test and deleted with it, so the settings file doesn't exist until a
    // test writes it.
    QTemporaryDir m_dir;
};

TEST_F(DefaultsTest, ArgumentsOverrideStoredValuesWhichOverrideRegisteredOnes)
{
    {
        auto defaults = open();
        defaults->setValue(QStringLiteral("transcriptionLanguage"), QStringLiteral("ru"));
        defaults->setValue(QStringLiteral("hotkeyEnabled"), false);
    }
    // Each "-key value" pair overrides a key, while "--verbose" is passed over without taking the
    // next word as its value. hotkeyEnabled is stored as false and passed as YES, appearance is
    // registered as system and passed as dark, so both answers come from the arguments.
    auto defaults = open({ QStringLiteral("velldesk"), QStringLiteral("-hotkeyEnabled"), QStringLiteral("YES"),
        QStringLiteral("--verbose"), QStringLiteral("-appearance"), QStringLiteral("dark") });
    defaults->registerDefaults({ { QStringLiteral("appearance"), QStringLiteral("system") },
        { QStringLiteral("accent"), QStringLiteral("amber") },
        { QStringLiteral("transcriptionLanguage"), QStringLiteral("multi") } });

    EXPECT_TRUE(defaults->boolValue(QStringLiteral("hotkeyEnabled")));
    EXPECT_EQ(defaults->stringValue(QStringLiteral("appearance")), QStringLiteral("dark"));
    // Stored "ru" wins over the registered "multi"; accent below is in no other layer, so the
    // registered "amber" shows through.
    EXPECT_EQ(defaults->stringValue(QStringLiteral("transcriptionLanguage")), QStringLiteral("ru"));
    EXPECT_EQ(defaults->stringValue(QStringLiteral("accent")), QStringLiteral("amber"));
    EXPECT_EQ(defaults->stringValue(QStringLiteral("missing")), std::nullopt);
    EXPECT_FALSE(defaults->value(QStringLiteral("verbose")).isValid());

    // Only what the file holds counts as stored.
    EXPECT_TRUE(defaults->hasStoredObject(QStringLiteral("hotkeyEnabled")));
    EXPECT_FALSE(defaults->hasStoredObject(QStringLiteral("appearance")));
    EXPECT_FALSE(defaults->hasStoredObject(QStringLiteral("accent")));

    // Passed values are never written back.
    defaults.reset();
    auto reopened = open();
    EXPECT_FALSE(reopened->boolValue(QStringLiteral("hotkeyEnabled")));
    EXPECT_FALSE(reopened->hasStoredObject(QStringLiteral("appearance")));
}

TEST_F(DefaultsTest, TypedValuesSurviveTheFileAndConvertLikeUserDefaults)
{
    {
        auto defaults = open();
        defaults->setValue(QStringLiteral("flag"), true);
        defaults->setValue(QStringLiteral("count"), 7);
        defaults->setValue(QStringLiteral("ratio"), 0.25);
        // The INI format separates list items with commas, so this text has to be stored in a way
        // that keeps it one string.
        defaults->setValue(QStringLiteral("name"), QStringLiteral("a, b"));
        // One-item and empty lists are the delicate cases: the first must still read as a list,
        // and the second must not look like a missing key.
        defaults->setValue(QStringLiteral("one"), QStringList { QStringLiteral("en") });
        defaults->setValue(QStringLiteral("two"), QStringList { QStringLiteral("en"), QStringLiteral("ru") });
        defaults->setValue(QStringLiteral("none"), QStringList {});
    }
    // Arguments arrive as text and are converted on reading. The bracketed form becomes a list,
    // with quotes around an item optional; "0" reads as false; " Yes " reads as true despite its
    // blanks and mixed case.
    auto defaults
        = open({ QStringLiteral("velldesk"), QStringLiteral("-passedList"), QStringLiteral("(welcome, \"mic\")"),
            QStringLiteral("-passedCount"), QStringLiteral("12"), QStringLiteral("-passedFlag"), QStringLiteral("0"),
            QStringLiteral("-big"), QStringLiteral("1e12"), QStringLiteral("-yes"), QStringLiteral(" Yes ") });
    EXPECT_TRUE(defaults->boolValue(QStringLiteral("flag")));
    EXPECT_EQ(defaults->intValue(QStringLiteral("count")), 7);
    EXPECT_DOUBLE_EQ(defaults->doubleValue(QStringLiteral("ratio")), 0.25);
    EXPECT_EQ(defaults->stringValue(QStringLiteral("name")), QStringLiteral("a, b"));
    EXPECT_EQ(defaults->stringList(QStringLiteral("one")), QStringList { QStringLiteral("en") });
    EXPECT_EQ(
        defaults->stringList(QStringLiteral("two")), (QStringList { QStringLiteral("en"), QStringLiteral("ru") }));
    EXPECT_EQ(defaults->stringList(QStringLiteral("none")), QStringList {});
    EXPECT_TRUE(defaults->hasStoredObject(QStringLiteral("none")));
    EXPECT_EQ(defaults->stringList(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(defaults->stringList(QStringLiteral("passedList")),
        (QStringList { QStringLiteral("welcome"), QStringLiteral("mic") }));
    EXPECT_EQ(defaults->intValue(QStringLiteral("passedCount")), 12);
    EXPECT_FALSE(defaults->boolValue(QStringLiteral("passedFlag")));
    EXPECT_TRUE(defaults->boolValue(QStringLiteral("yes")));
    // 1e12 is beyond int, so it is capped at the largest int instead of wrapping round.
    EXPECT_EQ(defaults->intValue(QStringLiteral("big")), 2147483647);
    // Absent keys read as false and zero.
    EXPECT_FALSE(defaults->boolValue(QStringLiteral("missing")));
    EXPECT_EQ(defaults->intValue(QStringLiteral("missing")), 0);
    // Text that isn't a number also reads as 0, so the result alone can't tell a stored zero, such
    // text and an absent key apart.
    EXPECT_EQ(defaults->intValue(QStringLiteral("name")), 0);
}

TEST_F(DefaultsTest, RemoveTakesOnlyTheStoredValue)
{
    auto defaults = open();
    defaults->registerDefaults({ { QStringLiteral("accent"), QStringLiteral("amber") } });
    defaults->setValue(QStringLiteral("accent"), QStringLiteral("blue"));
    defaults->setValue(QStringLiteral("other"), 1);
    EXPECT_EQ(defaults->storedKeys(), (QStringList { QStringLiteral("accent"), QStringLiteral("other") }));

    defaults->remove(QStringLiteral("accent"));
    EXPECT_FALSE(defaults->hasStoredObject(QStringLiteral("accent")));
    // With "blue" gone the registered "amber" shows through again, so remove acts as a return to
    // the default.
    EXPECT_EQ(defaults->stringValue(QStringLiteral("accent")), QStringLiteral("amber"));

    // An empty key never clears the whole file.
    defaults->remove(QString());
    // QSettings::remove takes an empty key to mean every key of the current group, hence the
    // guard. Neither this write nor the removal above may disturb "other".
    defaults->setValue(QString(), 5);
    EXPECT_TRUE(defaults->hasStoredObject(QStringLiteral("other")));

    // Storing an invalid value removes the key.
    defaults->setValue(QStringLiteral("other"), QVariant());
    EXPECT_FALSE(defaults->hasStoredObject(QStringLiteral("other")));
}

TEST_F(DefaultsTest, HeldWritesAreReadAtOnceAndReachTheFileTogetherWhenReleased)
{
    // The file's own text: another QSettings in this process would share the
    // first one's unwritten changes.
    const auto onDisk = [this] {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    auto defaults = open();
    defaults->setValue(QStringLiteral("kept"), QStringLiteral("before"));
    defaults->holdWrites();
    defaults->setValue(QStringLiteral("language"), QStringLiteral("ru"));
    defaults->remove(QStringLiteral("kept"));
    // QSettings would write by itself here.
    QCoreApplication::processEvents();
    // QSettings queues its own save as an event. Running the event loop gives it the chance, so
    // the checks on the file below would fail if the hold didn't stop it.
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(defaults->stringValue(QStringLiteral("language")), QStringLiteral("ru"));
    EXPECT_FALSE(defaults->hasStoredObject(QStringLiteral("kept")));
    // The pending removal and the pending write are both visible: "kept" is gone and "language" is
    // listed, though the file still says the opposite.
    EXPECT_EQ(defaults->storedKeys(), QStringList { QStringLiteral("language") });
    EXPECT_TRUE(onDisk().contains(QStringLiteral("kept=before"))) << onDisk().toStdString();
    EXPECT_FALSE(onDisk().contains(QStringLiteral("language"))) << onDisk().toStdString();

    defaults->releaseWrites();
    EXPECT_TRUE(onDisk().contains(QStringLiteral("language=ru"))) << onDisk().toStdString();
    EXPECT_FALSE(onDisk().contains(QStringLiteral("kept"))) << onDisk().toStdString();

    // Released, every write reaches the file as it is made.
    defaults->setValue(QStringLiteral("after"), 1);
    EXPECT_TRUE(onDisk().contains(QStringLiteral("after=1"))) << onDisk().toStdString();
    // Nothing is held at this point; the surplus release must leave the next hold working.
    defaults->releaseWrites();

    // Writes held until the defaults go still reach the file.
    defaults->holdWrites();
    defaults->setValue(QStringLiteral("late"), 2);
    // Destroying the store counts as a release. Otherwise a program that quits while holding would
    // lose these changes.
    defaults.reset();
    EXPECT_EQ(open()->intValue(QStringLiteral("late")), 2);
}

TEST_F(DefaultsTest, TheFileIsPrivateAtAnyUmaskNeverWrittenThroughALinkAndSetAsideWhenCorrupt)
{
    const QString folder = m_dir.filePath(QStringLiteral("config/VellDesk"));
    const QString file = folder + QStringLiteral("/VellDesk.conf");
    const auto modeOf = [](const QString& where) {
        // lstat looks at the link itself rather than at its target, and the zeroed struct makes a
        // failed call yield mode 0.
        struct stat info { };
        ::lstat(QFile::encodeName(where).constData(), &info);
        return info.st_mode & 0777;
    };
    {
        // With umask 0 nothing is masked off, so 0700 and 0600 must come from the store's own
        // choice of modes. The umask belongs to the whole process and is put back before the later
        // steps.
        const mode_t previous = ::umask(0);
        vell::Defaults defaults(file, { QStringLiteral("velldesk") });
        defaults.setValue(QStringLiteral("appearance"), QStringLiteral("dark"));
        ::umask(previous);
    }
    EXPECT_EQ(modeOf(folder), 0700U);
    EXPECT_EQ(modeOf(file), 0600U);

    // A link in the file's place: its target is read, never written.
    const QString target = m_dir.filePath(QStringLiteral("elsewhere.conf"));
    const QByteArray precious = "[General]\nappearance=light\n";
    ASSERT_TRUE(writeFile(target, precious));
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(file).constData()), 0);
    {
        vell::Defaults defaults(file, { QStringLiteral("velldesk") });
        // Through the link the target's value is readable. The change to dark then lives in this
        // object alone, as the unchanged target shows after the block.
        EXPECT_EQ(defaults.stringValue(QStringLiteral("appearance")), QStringLiteral("light"));
        defaults.setValue(QStringLiteral("appearance"), QStringLiteral("dark"));
        EXPECT_EQ(defaults.stringValue(QStringLiteral("appearance")), QStringLiteral("dark"));
    }
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), precious);
    // The link must also survive: saving through a temporary file and a rename would replace it
    // and cut off the target.
    EXPECT_TRUE(QFileInfo(file).isSymLink());

    // A file that does not read is kept aside, whole, and a fresh one begun.
    ASSERT_TRUE(QFile::remove(file));
    // The section header is never closed and control bytes follow, yet a readable-looking key sits
    // in between. It must not be picked up.
    const QByteArray corrupt = "[General\nappearance=dark\n\x01\x02";
    ASSERT_TRUE(writeFile(file, corrupt));
    {
        vell::Defaults defaults(file, { QStringLiteral("velldesk") });
        EXPECT_FALSE(defaults.hasStoredObject(QStringLiteral("appearance")));
        defaults.setValue(QStringLiteral("accent"), QStringLiteral("amber"));
    }
    const QStringList aside
        = QDir(folder).entryList({ QStringLiteral("VellDesk.conf.unreadable-*") }, QDir::Files | QDir::Hidden);
    ASSERT_EQ(aside.size(), 1);
    QFile keptAside(folder + u'/' + aside.constFirst());
    ASSERT_TRUE(keptAside.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptAside.readAll(), corrupt);
    EXPECT_EQ(vell::Defaults(file, { QStringLiteral("velldesk") }).stringValue(QStringLiteral("accent")),
        QStringLiteral("amber"));
}

// However the file is damaged (a section QSettings reads only when asked,
// a file of zeros, binary noise), it is set aside whole and 0600 before
// anything is written over it, the start is from the defaults, and it is
// announced once.
TEST_F(DefaultsTest, ADamagedFileIsSetAsideAnnouncedOnceAndNeverWrittenOver)
{
    struct Case {
        const char* name;
        QByteArray content;
    };
    // The first three contain a well-formed appearance=dark line. It is still not used: damage
    // anywhere, even in a later section, discards the stored values as a whole.
    const Case cases[] = {
        { "an unclosed section", "[General\nappearance=dark\n" },
        { "a line that is no key", "[General]\nappearance=dark\nthis line holds no key\naccent=blue\n" },
        { "a later section", "[General]\nappearance=dark\n[hotkeys]\n%%%\x01\x02\n" },
        { "zeros", QByteArray(4096, '\0') },
        { "binary noise", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(200, '\x7f') },
    };
    // Connected before any store is opened here, so no announcement can be missed; it is emptied
    // for each case.
    QSignalSpy setAside(&vell::StorageFailures::shared(), &vell::StorageFailures::fileSetAside);
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("VellDesk.conf"));
        ASSERT_TRUE(writeFile(file, c.content));
        setAside.clear();
        {
            vell::Defaults defaults(file, { QStringLiteral("velldesk") });
            EXPECT_FALSE(defaults.hasStoredObject(QStringLiteral("appearance"))) << c.name;
            EXPECT_TRUE(defaults.storedKeys().isEmpty()) << c.name;
            defaults.setValue(QStringLiteral("accent"), QStringLiteral("amber"));
        }
        const QStringList aside = QDir(dir.path()).entryList({ QStringLiteral("VellDesk.conf.unreadable-*") });
        ASSERT_EQ(aside.size(), 1) << c.name;
        const QString keptPath = dir.filePath(aside.constFirst());
        QFile kept(keptPath);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.content) << c.name;
        struct stat info { };
        ASSERT_EQ(::stat(QFile::encodeName(keptPath).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600U) << c.name;
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600U) << c.name << ": the fresh file";
        EXPECT_EQ(
            vell::Defaults(file, { QStringLiteral("velldesk") }).storedKeys(), QStringList { QStringLiteral("accent") })
            << c.name;
        // wait() returns true only for a signal that arrives after it is called, so this also
        // shows that the announcement isn't sent while the store is being opened.
        ASSERT_TRUE(setAside.wait(2000)) << c.name;
        // Another turn of the loop would bring in a second announcement, if one had been queued.
        QCoreApplication::processEvents();
        ASSERT_EQ(setAside.size(), 1) << c.name;
        EXPECT_EQ(setAside[0][0].value<vell::StorageFailures::Data>(), vell::StorageFailures::Data::settings);
        EXPECT_EQ(setAside[0][1].toString(), keptPath);
    }
}

// Whatever stands in the file's place: one larger than the bound (however
// valid) and a folder are set aside as a damaged file is, and a fresh file
// begun; a link is read and never written, and the first change says once
// that settings cannot be saved there.
TEST_F(DefaultsTest, AHugeFileOrAFolderInItsPlaceIsSetAsideAndALinkIsToldOnce)
{
    QSignalSpy setAside(&vell::StorageFailures::shared(), &vell::StorageFailures::fileSetAside);
    QSignalSpy saveFailed(&vell::StorageFailures::shared(), &vell::StorageFailures::saveFailed);
    const QString file = path();
    // Lists folders as well as files, since a folder in the file's place is set aside too.
    const auto keptAside = [&] {
        return QDir(m_dir.path())
            .entryList({ QStringLiteral("VellDesk.conf.unreadable-*") }, QDir::AllEntries | QDir::Hidden);
    };
    const auto startsFresh = [&](const char* name) {
        vell::Defaults defaults(file, { QStringLiteral("velldesk") });
        EXPECT_FALSE(defaults.hasStoredObject(QStringLiteral("k0000001"))) << name;
        defaults.setValue(QStringLiteral("accent"), QStringLiteral("amber"));
    };

    // Over 4 MiB of valid keys.
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("[General]\n");
        // Each line is 31 bytes, so 200,000 of them make about 6.2 MB, above the bound of 4 MiB
        // (4,194,304 bytes). The content is valid, so size alone is the reason for setting it
        // aside.
        for (int i = 0; i < 200'000; ++i)
            out.write(QStringLiteral("k%1=some value of the key\n").arg(i, 7, 10, QLatin1Char('0')).toLatin1());
        ASSERT_GT(out.size(), 4 * 1024 * 1024);
    }
    const qint64 hugeSize = QFileInfo(file).size();
    startsFresh("huge");
    ASSERT_EQ(keptAside().size(), 1);
    EXPECT_EQ(QFileInfo(m_dir.filePath(keptAside().constFirst())).size(), hugeSize) << "kept whole";
    ASSERT_TRUE(setAside.wait(2000));
    EXPECT_EQ(vell::Defaults(file, { QStringLiteral("velldesk") }).stringValue(QStringLiteral("accent")),
        QStringLiteral("amber"));

    // A folder, with what it holds (set aside under the same name in the
    // same second: announced anew).
    QDir(m_dir.path()).removeRecursively();
    forgetAnnouncements();
    // mkpath recreates the temporary folder that was just removed and makes a folder under the
    // file's own name.
    ASSERT_TRUE(QDir().mkpath(file));
    {
        QFile inside(file + QStringLiteral("/note"));
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        inside.write("kept");
    }
    setAside.clear();
    startsFresh("folder");
    ASSERT_EQ(keptAside().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(keptAside().constFirst()) + QStringLiteral("/note")));
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(vell::Defaults(file, { QStringLiteral("velldesk") }).stringValue(QStringLiteral("accent")),
        QStringLiteral("amber"));
    ASSERT_TRUE(setAside.wait(2000));
    EXPECT_TRUE(saveFailed.isEmpty());

    // A link: its target is left as it is, and the first change is told once.
    const QString target = m_dir.filePath(QStringLiteral("elsewhere.conf"));
    // The working settings file becomes the link's target, so its "amber" is valid content that
    // the store can read.
    ASSERT_TRUE(QFile::rename(file, target));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(file).constData()), 0);
    {
        vell::Defaults defaults(file, { QStringLiteral("velldesk") });
        EXPECT_EQ(defaults.stringValue(QStringLiteral("accent")), QStringLiteral("amber"));
        defaults.setValue(QStringLiteral("accent"), QStringLiteral("blue"));
        // Two changes fail to be saved but one announcement is expected, so a user isn't told
        // again at every change.
        defaults.setValue(QStringLiteral("appearance"), QStringLiteral("dark"));
    }
    ASSERT_TRUE(saveFailed.wait(2000));
    QCoreApplication::processEvents();
    ASSERT_EQ(saveFailed.size(), 1);
    EXPECT_EQ(saveFailed[0][0].value<vell::StorageFailures::Data>(), vell::StorageFailures::Data::settings);
    EXPECT_EQ(saveFailed[0][1].toString(), m_dir.path());
    EXPECT_TRUE(QFileInfo(file).isSymLink());
    EXPECT_EQ(vell::Defaults(target, { QStringLiteral("velldesk") }).stringValue(QStringLiteral("accent")),
        QStringLiteral("amber"));
}

// A reset keeps the interface language where the damaged file still shows
// it; else the language is the region's first-launch default.
TEST_F(DefaultsTest, AResetKeepsTheInterfaceLanguageTheDamagedFileStillShows)
{
    const struct {
        const char* name;
        QByteArray content;
        const char* region;
        vell::SupportedLanguage::Value language;
        // Whether the language came from the damaged file. Only then is it written to the fresh
        // file; a default derived from the region isn't stored, so it is worked out again on the
        // next start.
        bool fromFile;
    } cases[] = {
        { "a broken line", "[General]\nappearance=dark\nvellUserLanguage=ru\nthis line holds no key\n", "global",
            vell::SupportedLanguage::russian, true },
        { "a broken later section", "[General]\nvellUserLanguage = system\n[hotkeys\n\x01\x02\n", "global",
            vell::SupportedLanguage::followSystem, true },
        { "the key in another section", "[other]\nvellUserLanguage=ru\n[General\n", "global",
            vell::SupportedLanguage::english, false },
        { "no language, Russian region", "[General\nappearance=dark\n", "ru", vell::SupportedLanguage::russian, false },
        { "zeros", QByteArray(4096, '\0'), "global", vell::SupportedLanguage::english, false },
    };
    // The rescue finds one key in a file that is otherwise rejected and accepts blanks around the
    // equals sign, but the key has to be in [General]: under [other] it is passed over and
    // english, the "global" default, applies.
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("VellDesk.conf"));
        ASSERT_TRUE(writeFile(file, c.content));
        {
            vell::Defaults defaults(file, { QStringLiteral("velldesk") });
            EXPECT_FALSE(defaults.hasStoredObject(QStringLiteral("appearance"))) << c.name;
            const vell::LanguageManager language(defaults, QString::fromLatin1(c.region));
            EXPECT_EQ(language.current().value(), c.language) << c.name;
        }
        EXPECT_EQ(QDir(dir.path()).entryList({ QStringLiteral("VellDesk.conf.unreadable-*") }).size(), 1) << c.name;
        // Kept in the fresh file, for the next start too.
        EXPECT_EQ(vell::Defaults(file, { QStringLiteral("velldesk") })
                      .hasStoredObject(QString::fromLatin1(vell::LanguageManager::kUserLanguageKey)),
            c.fromFile)
            << c.name;
    }
}

// A word starting with a single dash is a key if another word follows, and that word is consumed
// as its value, even a lone dash. Values stay text at this stage, so "1" is not yet a number; the
// typed getters convert it later.
TEST(DefaultsArguments, OverlayTakesKeyValuePairsOnly)
{
    const QVariantMap overlay = vell::Defaults::argumentOverlay(
        { QStringLiteral("/usr/bin/velldesk"), QStringLiteral("-a"), QStringLiteral("1"), QStringLiteral("--long"),
            QStringLiteral("-b"), QStringLiteral("-"), QStringLiteral("x"), QStringLiteral("-dangling") });
    // "--long" is skipped; "-b" takes "-" as its value; "x" is not a key; the
    // last key has no value.
    EXPECT_EQ(overlay,
        (QVariantMap { { QStringLiteral("a"), QStringLiteral("1") }, { QStringLiteral("b"), QStringLiteral("-") } }));
}

} // namespace
