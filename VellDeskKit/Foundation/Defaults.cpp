#include "Foundation/Defaults.h"

#include "Foundation/PrivateFiles.h"
#include "Foundation/StorageFailures.h"
#include "Foundation/Text/LanguageManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell {

namespace {

// A passed "(a, b, c)" is a list, as the launch-argument convention has it.
std::optional<QStringList> parseArgumentList(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(QLatin1Char('(')) || !trimmed.endsWith(QLatin1Char(')')))
        return std::nullopt;
    const QString inner = trimmed.mid(1, trimmed.size() - 2).trimmed();
    QStringList items;
    if (inner.isEmpty())
        return items;
    for (QString item : inner.split(QLatin1Char(','))) {
        item = item.trimmed();
        if (item.size() >= 2 && item.startsWith(QLatin1Char('"')) && item.endsWith(QLatin1Char('"')))
            item = item.mid(1, item.size() - 2);
        items.append(item);
    }
    return items;
}

// A value read as a number: booleans are 1 and 0, text is parsed; nullopt
// when it is not a number.
std::optional<double> numberOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    bool ok = false;
    const double number
        = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

const QLoggingCategory& defaultsLog()
{
    static const QLoggingCategory category("is.dumari.velldesk.defaults");
    return category;
}

// The largest settings file read: a larger one is damaged, as one that does
// not parse is (the file of a normal profile stays under a few kilobytes).
constexpr qint64 kMaxSettingsBytes = 4 * 1024 * 1024;

// What stands at the settings file's path.
enum class Entry { none, file, link, damaged };

Entry entryAt(const QByteArray& path, qint64* size)
{
    struct stat info { };
    if (::lstat(path.constData(), &info) != 0)
        return Entry::none;
    if (S_ISLNK(info.st_mode))
        return Entry::link;
    // A folder, a pipe or a device in the file's place is no settings file.
    if (!S_ISREG(info.st_mode))
        return Entry::damaged;
    *size = info.st_size;
    return Entry::file;
}

// The keys carried from a damaged file into the fresh one, where a line of
// its [General] section still reads: the interface language, so that the
// notice of the reset and every text after it stay in the user's language.
const char* const kKeptAcrossReset[] = { LanguageManager::kUserLanguageKey };

// The values of those keys in the file at `path`, read line by line without
// holding more than a line; a value is kept only as plain short text.
QVariantMap keptAcrossReset(const QString& path)
{
    QVariantMap kept;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return kept;
    bool inGeneral = true;
    constexpr qint64 kMaxLine = 4096;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(kMaxLine).trimmed();
        if (line.startsWith('[')) {
            inGeneral = line == "[General]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inGeneral || equals <= 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        for (const char* wanted : kKeptAcrossReset) {
            if (key != wanted)
                continue;
            const QByteArray value = line.mid(equals + 1).trimmed();
            const auto plainCharacter
                = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; };
            const bool plain
                = !value.isEmpty() && value.size() <= 64 && std::all_of(value.cbegin(), value.cend(), plainCharacter);
            if (plain)
                kept.insert(QString::fromLatin1(key), QString::fromLatin1(value));
        }
    }
    return kept;
}

// Removes a private folder when its owner goes.
class PrivateFolderRemover final : public QObject {
public:
    PrivateFolderRemover(QString folder, QObject* owner)
        : QObject(owner)
        , m_folder(std::move(folder))
    {
    }
    ~PrivateFolderRemover() override { PrivateFiles::removeTree(m_folder); }

private:
    QString m_folder;
};

// QSettings reads a section only when it is first asked about: a section
// that does not read shows in its status only after every key was asked for.
bool readsWhole(QSettings& settings)
{
    settings.allKeys();
    return settings.status() != QSettings::FormatError;
}

// Settings whose file is never written: `path` is read into a private copy
// that goes with the settings object, and this run's changes stay there.
std::unique_ptr<QSettings> privateCopyOf(const QString& path)
{
    QByteArray shadow = QFile::encodeName(QDir::tempPath() + QStringLiteral("/velldesk-settings-XXXXXX"));
    if (!::mkdtemp(shadow.data())) {
        qCWarning(defaultsLog(), "Could not make a private copy of the settings; starting from none");
        return std::make_unique<QSettings>(
            QStringLiteral("/proc/self/velldesk-no-settings.conf"), QSettings::NativeFormat);
    }
    const QString folder = QFile::decodeName(shadow);
    const QString copy = folder + QStringLiteral("/VellDesk.conf");
    QFile original(path);
    if (original.open(QIODevice::ReadOnly))
        PrivateFiles::writeAtomically(copy, original.read(4 * 1024 * 1024));
    auto settings = std::make_unique<QSettings>(copy, QSettings::NativeFormat);
    // Goes after the settings' last write, with them.
    new PrivateFolderRemover(folder, settings.get());
    return settings;
}

// Created 0600 before QSettings first writes it; QSettings keeps the mode of
// the file it replaces. One left more open is closed up.
void makePrivate(const QByteArray& native)
{
    const int fd = ::open(native.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat info { };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0777) != 0600)
        ::fchmod(fd, 0600);
    ::close(fd);
}

// A damaged settings file (one that does not read, is too large, or is no
// regular file) set aside whole and a fresh one begun, with the keys that
// outlive a reset carried over; announced once.
std::unique_ptr<QSettings> setAsideAndBegin(const QString& path)
{
    const QString keptAs = PrivateFiles::setAside(path);
    if (keptAs.isEmpty()) {
        // Never written over: this run starts from none in a copy.
        qCWarning(defaultsLog(), "The damaged settings file could not be set aside");
        return privateCopyOf(QString());
    }
    qCWarning(
        defaultsLog(), "The damaged settings file is set aside as %s", qUtf8Printable(QFileInfo(keptAs).fileName()));
    StorageFailures::reportSetAside(StorageFailures::Data::settings, keptAs);
    const QVariantMap kept = keptAcrossReset(keptAs);
    makePrivate(QFile::encodeName(path));
    auto settings = std::make_unique<QSettings>(path, QSettings::NativeFormat);
    if (!kept.isEmpty()) {
        for (auto it = kept.constBegin(); it != kept.constEnd(); ++it)
            settings->setValue(it.key(), it.value());
        settings->sync();
    }
    return settings;
}

// The settings file is created 0600 in a 0700 folder whatever the umask, and
// never written through a symbolic link: QSettings replaces a file by
// renaming over the link's target, so a link is left alone and this run's
// changes stay in a private copy that goes with the settings object. A
// folder that cannot be prepared (one its owner made read-only) is not
// written either: `unwritableFolder` names it. A file that does not read is
// set aside whole, and the settings start from the defaults.
std::unique_ptr<QSettings> openSettings(const QString& path, QString* unwritableFolder)
{
    const QByteArray native = QFile::encodeName(path);
    const QString folder = QFileInfo(path).path();
    if (const int error = PrivateFiles::makeFolder(folder); error != 0) {
        qCWarning(defaultsLog(), "Could not prepare the settings folder: %s",
            qUtf8Printable(PrivateFiles::describeErrno(error)));
        *unwritableFolder = folder;
        return privateCopyOf(path);
    }

    qint64 size = 0;
    const Entry entry = entryAt(native, &size);
    if (entry == Entry::link) {
        qCWarning(defaultsLog(),
            "The settings file is a symbolic link; it is not written, and changes last for this run only");
        // Said once, at the first change, as for a folder that cannot be written.
        *unwritableFolder = folder;
        return privateCopyOf(path);
    }
    if (entry == Entry::damaged || (entry == Entry::file && size > kMaxSettingsBytes)) {
        if (entry == Entry::damaged)
            qCWarning(defaultsLog(), "The settings file is not a regular file");
        else
            qCWarning(defaultsLog(), "The settings file is larger than %lld bytes",
                static_cast<long long>(kMaxSettingsBytes));
        return setAsideAndBegin(path);
    }

    makePrivate(native);

    auto settings = std::make_unique<QSettings>(path, QSettings::NativeFormat);
    if (!readsWhole(*settings)) {
        settings.reset();
        qCWarning(defaultsLog(), "The settings file did not read");
        return setAsideAndBegin(path);
    }
    return settings;
}

// Writes what changed; a file that cannot be written, or whose folder is
// not to be written, is announced (the changes then last for this run only).
void syncReporting(QSettings& settings, const QString& unwritableFolder)
{
    settings.sync();
    if (!unwritableFolder.isEmpty()) {
        StorageFailures::report(StorageFailures::Data::settings, unwritableFolder);
        return;
    }
    if (settings.status() != QSettings::AccessError)
        return;
    qCWarning(defaultsLog(), "The settings could not be written; changes last for this run only");
    StorageFailures::report(StorageFailures::Data::settings, QFileInfo(settings.fileName()).path());
}

} // namespace

Defaults& Defaults::standard()
{
    static Defaults* instance = [] {
        const QStringList arguments = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
        return new Defaults(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                + QStringLiteral("/VellDesk/VellDesk.conf"),
            arguments);
    }();
    return *instance;
}

Defaults::Defaults(const QString& settingsFilePath, const QStringList& arguments)
    : m_arguments(argumentOverlay(arguments))
{
    m_settings = openSettings(settingsFilePath, &m_unwritableFolder);
    m_settings->setFallbacksEnabled(false);
}

Defaults::~Defaults()
{
    syncReporting(*m_settings, m_changed ? m_unwritableFolder : QString());
}

QVariantMap Defaults::argumentOverlay(const QStringList& arguments)
{
    QVariantMap overlay;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')) || argument.startsWith(QLatin1String("--")))
            continue;
        overlay.insert(argument.mid(1), arguments.at(i + 1));
        ++i;
    }
    return overlay;
}

QVariant Defaults::lookupLocked(const QString& key) const
{
    if (key.isEmpty())
        return {};
    if (auto it = m_arguments.constFind(key); it != m_arguments.constEnd())
        return it.value();
    if (m_settings->contains(key)) {
        const QVariant stored = m_settings->value(key);
        // The settings file writes an empty list as an invalid value.
        return stored.isValid() ? stored : QVariant(QStringList());
    }
    return m_registered.value(key);
}

QVariant Defaults::value(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return lookupLocked(key);
}

bool Defaults::hasStoredObject(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return !key.isEmpty() && m_settings->contains(key);
}

void Defaults::registerDefaults(const QVariantMap& values)
{
    std::lock_guard lock(m_mutex);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        m_registered.insert(it.key(), it.value());
}

bool Defaults::boolValue(const QString& key) const
{
    const QVariant found = value(key);
    if (found.typeId() == QMetaType::QString) {
        const QString lowered = found.toString().trimmed().toLower();
        if (lowered == QLatin1String("true") || lowered == QLatin1String("yes"))
            return true;
    }
    return numberOf(found).value_or(0.0) != 0.0;
}

int Defaults::intValue(const QString& key) const
{
    const double number = numberOf(value(key)).value_or(0.0);
    if (!std::isfinite(number))
        return 0;
    // Out-of-range numbers saturate instead of wrapping.
    if (number >= 2147483647.0)
        return 2147483647;
    if (number <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(number);
}

double Defaults::doubleValue(const QString& key) const
{
    return numberOf(value(key)).value_or(0.0);
}

std::optional<QString> Defaults::stringValue(const QString& key) const
{
    const QVariant found = value(key);
    if (!found.isValid())
        return std::nullopt;
    switch (found.typeId()) {
    case QMetaType::QString:
        return found.toString();
    case QMetaType::Bool:
        return found.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
        return std::nullopt;
    default:
        if (found.canConvert<QString>())
            return found.toString();
        return std::nullopt;
    }
}

std::optional<QStringList> Defaults::stringList(const QString& key) const
{
    bool passed = false;
    QVariant found;
    {
        std::lock_guard lock(m_mutex);
        passed = m_arguments.contains(key);
        found = lookupLocked(key);
    }
    if (!found.isValid())
        return std::nullopt;
    if (found.typeId() == QMetaType::QString) {
        const QString text = found.toString();
        if (passed) {
            if (auto list = parseArgumentList(text))
                return list;
        }
        // The settings file reads a stored one-element list back as its text.
        return QStringList { text };
    }
    if (found.canConvert<QStringList>())
        return found.toStringList();
    return std::nullopt;
}

void Defaults::setValue(const QString& key, const QVariant& value)
{
    if (key.isEmpty())
        return;
    if (!value.isValid()) {
        remove(key);
        return;
    }
    std::lock_guard lock(m_mutex);
    m_settings->setValue(key, value);
    writeLocked();
}

void Defaults::remove(const QString& key)
{
    // QSettings::remove("") would clear the whole file.
    if (key.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    m_settings->remove(key);
    writeLocked();
}

QStringList Defaults::storedKeys() const
{
    std::lock_guard lock(m_mutex);
    return m_settings->allKeys();
}

void Defaults::sync()
{
    std::lock_guard lock(m_mutex);
    syncReporting(*m_settings, m_changed ? m_unwritableFolder : QString());
    m_changedWhileHeld = false;
}

void Defaults::writeLocked()
{
    m_changed = true;
    if (!m_writesHeld) {
        syncReporting(*m_settings, m_unwritableFolder);
        return;
    }
    m_changedWhileHeld = true;
    // QSettings also writes by itself on the next turn of the event loop,
    // which would come before the write is due: taken back, it asks for no
    // other until the next sync.
    QCoreApplication::removePostedEvents(m_settings.get(), QEvent::UpdateRequest);
}

void Defaults::holdWrites()
{
    std::lock_guard lock(m_mutex);
    m_writesHeld = true;
}

void Defaults::releaseWrites()
{
    std::lock_guard lock(m_mutex);
    if (!m_writesHeld)
        return;
    m_writesHeld = false;
    if (m_changedWhileHeld)
        syncReporting(*m_settings, m_unwritableFolder);
    m_changedWhileHeld = false;
}

} // namespace vell
