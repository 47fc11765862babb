/*
 * Keeps one folder per recording with its manifest, transcript segments and audio, and moves the
 * manifest through the states of capture, upload, failure and recovery. A capture begins with
 * ensureManifest and ends with save; the sync then reports its progress through the mark methods,
 * which share the read-modify-write in changeManifest. Two process-wide tables, each under its own
 * mutex, hold what the disk cannot tell: which ids are being recorded here, and what a failed save
 * was meant to write. Recovery consults both before it takes a folder in the localRecording state
 * for an interrupted capture. Failures of file operations mostly surface as RecordingBackupError,
 * while a damaged manifest surfaces as the decoder's own exception.
 */
#include "Backup/RecordingBackupStore.h"

#include "Audio/RecordingAudioUploadPolicy.h"
#include "Backup/BackupJsonCoding.h"
#include "Backup/BackupLog.h"
#include "Backup/RecordingBackupError.h"
#include "Backup/WavHeaderRepair.h"
#include "Foundation/PrivateFiles.h"
#include "Foundation/Reporting/CrashReporting.h"

#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace vell {

namespace {

using Kind = RecordingBackupError::Kind;
using Manifest = RecordingBackupManifest;
using State = RecordingBackupSyncState;

// Cut down to whole seconds, the precision the manifest has on disk, so a date reads back equal to
// the one written: 09:30:00.9 becomes 09:30:00. Two changes within one second therefore get the
// same stamp.
Timestamp now()
{
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// Keeps an absent text apart from an empty one: none stays none, while "" becomes an empty string.
std::optional<std::string> toStd(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return text->toStdString();
}

// The ids this process records into: from ensureManifest until the save.
struct RecordingMarks {
    std::mutex mutex;
    std::set<QString> ids;
};

// The static is built on the first call, which the language makes thread-safe; the mutex inside
// guards later use of the set.
RecordingMarks& recordingMarks()
{
    static RecordingMarks marks;
    return marks;
}

// Marking an id twice or erasing one that is not there changes nothing, so callers need not check
// first.
void setRecordingMark(const QString& recordingId, bool recording)
{
    RecordingMarks& marks = recordingMarks();
    const std::lock_guard lock(marks.mutex);
    if (recording)
        marks.ids.insert(recordingId);
    else
        marks.ids.erase(recordingId);
}

// Saves that failed at the end of a capture, kept for the sync to try again.
struct UnsavedStop {
    // These are the arguments of save besides the id, held so that recoverInterruptedRecording can
    // repeat the call unchanged.
    std::optional<QString> title;
    RecordingType type = RecordingType::note;
    std::optional<QString> transcript;
    double durationSeconds = 0;
    std::vector<LiveTranscriptSegment> segments;
};

struct UnsavedStops {
    std::mutex mutex;
    std::map<QString, UnsavedStop> stops;
};

UnsavedStops& unsavedStops()
{
    static UnsavedStops stops;
    return stops;
}

// Returns a copy, so the lock is released before the caller uses it. That matters in
// recoverInterruptedRecording: the save it makes calls setUnsavedStop, which takes this same
// non-recursive mutex.
std::optional<UnsavedStop> unsavedStop(const QString& recordingId)
{
    UnsavedStops& all = unsavedStops();
    const std::lock_guard lock(all.mutex);
    const auto found = all.stops.find(recordingId);
    if (found == all.stops.end())
        return std::nullopt;
    return found->second;
}

// An empty `stop` erases the entry; a given one replaces an earlier entry for the id, so the
// latest failed stop is the one tried again.
void setUnsavedStop(const QString& recordingId, std::optional<UnsavedStop> stop)
{
    UnsavedStops& all = unsavedStops();
    const std::lock_guard lock(all.mutex);
    if (stop)
        all.stops.insert_or_assign(recordingId, std::move(*stop));
    else
        all.stops.erase(recordingId);
}

// An id becomes a folder name under the base, and removeBackup deletes that folder with its
// contents. With ".." the path would be the base's parent, and "a/b" would reach into another
// folder; a NUL would end the path early in the system calls.
bool isSinglePathComponent(const QString& recordingId)
{
    return !recordingId.isEmpty() && recordingId != QLatin1String(".") && recordingId != QLatin1String("..")
        && !recordingId.contains(QLatin1Char('/')) && !recordingId.contains(QChar(u'\0'));
}

// Follows links, so a link to a missing file counts as absent. Any other stat failure, such as a
// folder that may not be searched, gives false as well.
bool pathExists(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

// A plain file at the path gives false, so existingBackup does not take one for a backup.
bool isDirectory(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

void makeFolder(const QString& path)
{
    // PrivateFiles reports failure as an errno value with 0 for success; here and in writeFile it
    // becomes an exception that carries the path.
    if (const int error = PrivateFiles::makeFolder(path); error != 0)
        throw RecordingBackupError(Kind::createFailed, path, error);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    if (const int error = PrivateFiles::writeAtomically(path, bytes); error != 0)
        throw RecordingBackupError(Kind::writeFailed, path, error);
}

// The whole file, or none when it does not exist; a file larger than
// `limit` is refused before any of it is read.
std::optional<QByteArray> readIfPresent(const QString& path, qint64 limit)
{
    // O_CLOEXEC keeps the descriptor from being inherited by programs the process starts.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a missing file is a normal answer. A refused permission, for instance, throws, so
        // that an existing manifest is not mistaken for none and replaced by a placeholder.
        if (errno == ENOENT)
            return std::nullopt;
        throw RecordingBackupError(Kind::readFailed, path, errno);
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0 || info.st_size > limit) {
        // `info` starts zeroed, so after a failed fstat the size is 0 and errno is chosen. The
        // value is taken before close, which may change errno.
        const int error = info.st_size > limit ? EFBIG : errno;
        ::close(fd);
        throw RecordingBackupError(Kind::readFailed, path, error);
    }
    QByteArray bytes;
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        // A signal can interrupt a read before any byte arrives; that is no failure, so the read
        // is repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            throw RecordingBackupError(Kind::readFailed, path, error);
        }
        if (got == 0)
            break;
        // Tested before appending, so `bytes` never exceeds the limit. With a limit of 20000 and a
        // file that has grown to 40000, the first chunk of 16384 is kept and the second, which
        // would make 32768, is refused.
        if (bytes.size() + got > limit) {
            // It grew while being read.
            ::close(fd);
            throw RecordingBackupError(Kind::readFailed, path, EFBIG);
        }
        bytes.append(chunk, qsizetype(got));
    }
    ::close(fd);
    return bytes;
}

// Only joins names and touches no disk: the base "/b" and the id "x" give "/b/x" and three file
// paths inside it. The caller must have checked the id.
RecordingBackup makeBackup(const QString& base, const QString& recordingId)
{
    const QString directory = base + QLatin1Char('/') + recordingId;
    return RecordingBackup { recordingId, directory,
        directory + QLatin1Char('/') + QLatin1String(RecordingBackupStore::kManifestFileName),
        directory + QLatin1Char('/') + QLatin1String(RecordingBackupStore::kSegmentsFileName),
        directory + QLatin1Char('/') + QLatin1String(RecordingBackupStore::kAudioFileName) };
}

// Has three outcomes: none when there is no file, the manifest when it decodes, and an exception
// when it cannot be read, is too large or does not decode.
std::optional<Manifest> readManifest(const RecordingBackup& backup)
{
    const std::optional<QByteArray> bytes = readIfPresent(backup.manifestURL, RecordingBackupStore::kMaxManifestBytes);
    if (!bytes)
        return std::nullopt;
    return Manifest::decode(std::string_view(bytes->constData(), std::size_t(bytes->size())));
}

void writeManifest(const RecordingBackup& backup, const Manifest& manifest)
{
    writeFile(backup.manifestURL, Manifest::encode(manifest));
}

// What a mark starts from in a folder without a manifest. The placeholder
// owns up to audio already in the folder: a manifest made while recording a
// failure must not turn a backup with audio into one without.
Manifest placeholderFor(const RecordingBackup& backup)
{
    Manifest manifest = Manifest::placeholder(backup.recordingId.toStdString(), now());
    manifest.hasAudioFile = pathExists(backup.audioFileURL);
    return manifest;
}

// Says what a mark does in a folder without a manifest: leave it so, or start from placeholderFor.
enum class WithoutManifest { skip, usePlaceholder };

// The common read-modify-write of a mark: nothing without the folder;
// `change` returns false to leave the manifest unwritten. Returns whether
// the manifest was written.
template <class Change>
bool changeManifest(const QString& recordingId, WithoutManifest withoutManifest, Change change,
    std::optional<RecordingBackup>* found = nullptr)
{
    const std::optional<RecordingBackup> backup = RecordingBackupStore::existingBackup(recordingId);
    // Filled in before the manifest is read, so the caller learns whether the folder exists even
    // when nothing is written.
    if (found)
        *found = backup;
    if (!backup)
        return false;
    std::optional<Manifest> manifest = readManifest(*backup);
    if (!manifest) {
        if (withoutManifest == WithoutManifest::skip)
            return false;
        manifest = placeholderFor(*backup);
    }
    if (!change(*manifest))
        return false;
    // Stamped here after `change`, so no mark has to do it, and a written change moves the backup
    // up in the newest-first list.
    manifest->updatedAt = now();
    writeManifest(*backup, *manifest);
    return true;
}

// The two marks that end a backup's attempts until something changes.
void markFailed(const QString& recordingId, State state, const char* failureCode, const char* logLine)
{
    // Drops the server job id, so a later attempt does not start out tied to the abandoned job.
    // The last error message stays as it was.
    const bool written = changeManifest(recordingId, WithoutManifest::usePlaceholder, [&](Manifest& manifest) {
        manifest.syncState = state;
        manifest.serverJobId.reset();
        manifest.lastFailureCode = failureCode;
        return true;
    });
    if (written)
        qCCritical(loggers::backup(), logLine, qUtf8Printable(recordingId));
}

// At most one of `manifest` and `failure` is set. Both empty means a folder without a manifest.
struct Listed {
    RecordingBackup backup;
    std::optional<Manifest> manifest;
    std::exception_ptr failure; // reading or decoding the manifest
};

// The recording folders with their manifests, each read once, newest first.
std::vector<Listed> listWithManifests()
{
    const QString base = RecordingBackupStore::baseDirectory();
    // A missing base folder means that nothing has been backed up yet, not an error.
    if (!pathExists(base))
        return {};
    const QByteArray nativeBase = QFile::encodeName(base);
    DIR* dir = ::opendir(nativeBase.constData());
    if (!dir)
        throw RecordingBackupError(Kind::readFailed, base, errno);
    std::vector<QString> names;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It
    // must therefore be 0 before each call, which is why every path through the loop clears it.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            errno = 0;
            continue;
        }
        struct stat info { };
        // Does not follow links: a link to a folder is not listed, nor is a plain file lying in
        // the base.
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
            names.push_back(QFile::decodeName(entry->d_name));
        errno = 0;
    }
    // Saved before closedir can overwrite it.
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0)
        throw RecordingBackupError(Kind::readFailed, base, readError);
    // readdir gives no particular order. Sorting by name first lets the stable sort below settle
    // equal dates by name, so the list does not shuffle between calls.
    std::sort(names.begin(), names.end());

    std::vector<Listed> listed;
    listed.reserve(names.size());
    for (const QString& name : names) {
        if (!isSinglePathComponent(name))
            continue;
        Listed item { makeBackup(base, name), std::nullopt, nullptr };
        try {
            // One damaged manifest must not hide the other backups, so the exception is stored
            // with its folder and the caller decides: loadAll throws it, listBackups ignores it.
            item.manifest = readManifest(item.backup);
        } catch (...) {
            item.failure = std::current_exception();
        }
        listed.push_back(std::move(item));
    }
    // Without a readable manifest there is no date; the smallest timestamp sends such folders to
    // the end of the list.
    const auto updatedAt
        = [](const Listed& item) { return item.manifest ? item.manifest->updatedAt : Timestamp::min(); };
    std::stable_sort(
        listed.begin(), listed.end(), [&](const Listed& a, const Listed& b) { return updatedAt(a) > updatedAt(b); });
    return listed;
}

} // namespace

QString RecordingBackupStore::baseDirectory()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Only an absolute path is accepted, since a relative one would depend on the current
    // directory.
    if (data.isEmpty() || !data.startsWith(QLatin1Char('/')))
        throw RecordingBackupError(Kind::baseDirectoryUnavailable, data);
    // Creates the data folder when it is missing, but not the backup folder below it; that is left
    // to prepareBackupDirectory.
    if (!isDirectory(data)) {
        if (const int error = PrivateFiles::makeFolder(data); error != 0)
            throw RecordingBackupError(Kind::baseDirectoryUnavailable, data, error);
    }
    return data + QStringLiteral("/VellDesk/") + QLatin1String(kFolderName);
}

RecordingBackup RecordingBackupStore::backup(const QString& recordingId)
{
    // The id is checked before any path is built. The methods that take an id reach the disk
    // through here, directly or by way of existingBackup, so this is where a bad one is refused.
    if (!isSinglePathComponent(recordingId))
        throw RecordingBackupError(Kind::invalidRecordingId, QString());
    return makeBackup(baseDirectory(), recordingId);
}

// A bad id still throws; only a folder that is not there gives none.
std::optional<RecordingBackup> RecordingBackupStore::existingBackup(const QString& recordingId)
{
    RecordingBackup found = backup(recordingId);
    if (!isDirectory(found.directoryURL))
        return std::nullopt;
    return found;
}

QString RecordingBackupStore::audioFileURL(const QString& recordingId)
{
    return backup(recordingId).audioFileURL;
}

// The base comes first because the recording's folder lies inside it.
void RecordingBackupStore::prepareBackupDirectory(const QString& recordingId)
{
    const RecordingBackup paths = backup(recordingId);
    makeFolder(baseDirectory());
    makeFolder(paths.directoryURL);
}

void RecordingBackupStore::ensureManifest(const QString& recordingId, std::optional<RecordingType> type)
{
    prepareBackupDirectory(recordingId);
    const RecordingBackup paths = backup(recordingId);
    // A manifest already in the folder is continued, which keeps its creation date and attempt
    // count. One that does not decode throws here and is not overwritten.
    Manifest manifest = readManifest(paths).value_or(Manifest::placeholder(recordingId.toStdString(), now()));
    // A recording cut off before its save is recovered as what it was.
    if (type)
        manifest.recordingType = std::string(json::enumToString(*type));
    // Claimed at the start of the capture: saveNow copies the flag from this manifest, and
    // recoverFromFolder looks for audio only when it is set.
    manifest.hasAudioFile = true;
    manifest.syncState = State::localRecording;
    manifest.serverJobId.reset();
    manifest.lastFailureCode.reset();
    manifest.updatedAt = now();
    writeManifest(paths, manifest);
    // Marked last, so a failure in the steps above adds no mark.
    setRecordingMark(recordingId, true);
}

RecordingBackup RecordingBackupStore::save(const QString& recordingId, const std::optional<QString>& title,
    RecordingType type, const std::optional<QString>& transcript, double durationSeconds,
    const std::vector<LiveTranscriptSegment>& segments)
{
    // The capture has ended whether or not this lands: a backup left in
    // capture by a failed save is the sync's to recover, with what it was
    // meant to say.
    try {
        RecordingBackup paths = saveNow(recordingId, title, type, transcript, durationSeconds, segments);
        setUnsavedStop(recordingId, std::nullopt);
        setRecordingMark(recordingId, false);
        return paths;
    } catch (...) {
        // Asked before the mark is erased below. The retry from recoverInterruptedRecording runs
        // without a mark, so if it fails it stores nothing new and the stop already kept stays for
        // another try. Storing comes before unmarking, so a recovery that sees the mark gone also
        // finds the stop.
        if (isRecordingInThisProcess(recordingId))
            setUnsavedStop(recordingId, UnsavedStop { title, type, transcript, durationSeconds, segments });
        setRecordingMark(recordingId, false);
        throw;
    }
}

RecordingBackup RecordingBackupStore::saveNow(const QString& recordingId, const std::optional<QString>& title,
    RecordingType type, const std::optional<QString>& transcript, double durationSeconds,
    const std::vector<LiveTranscriptSegment>& segments)
{
    prepareBackupDirectory(recordingId);
    const RecordingBackup paths = backup(recordingId);
    // An undecodable manifest throws here, before the segments or the manifest are touched.
    const std::optional<Manifest> existing = readManifest(paths);

    Manifest manifest;
    manifest.recordingId = recordingId.toStdString();
    manifest.title = toStd(title);
    manifest.recordingType = std::string(json::enumToString(type));
    manifest.durationSeconds = durationSeconds;
    manifest.segmentCount = std::int64_t(segments.size());
    manifest.transcript = toStd(transcript);
    const Timestamp stamp = now();
    // A repeated save keeps the first creation date and moves only `updatedAt`.
    manifest.createdAt = existing ? existing->createdAt : stamp;
    manifest.updatedAt = stamp;
    if (existing) {
        manifest.hasAudioFile = existing->hasAudioFile;
        // A recording the server is already working on stays so, with its job id, and is not
        // queued as new. Any other state, localRecording and the failures included, becomes
        // localReady. The old error message is not carried over, so a save clears it.
        manifest.syncState = existing->isServerProcessing() ? State::serverProcessing : State::localReady;
        manifest.serverJobId = existing->serverJobId;
        manifest.lastSyncAttemptAt = existing->lastSyncAttemptAt;
        manifest.syncAttemptCount = existing->syncAttemptCount;
        manifest.lastFailureCode = existing->lastFailureCode;
    }
    // The segments first: the manifest that says the capture ended is the
    // last thing written.
    if (!segments.empty())
        writeFile(paths.segmentsFileURL, BackupJsonCoding::sortedCompact(json::toJson(segments)));
    else
        QFile::remove(paths.segmentsFileURL);
    writeManifest(paths, manifest);

    qCInfo(loggers::backup(), "Backup saved: %s (%ld segments)", qUtf8Printable(recordingId), long(segments.size()));
    CrashReporting::addBreadcrumb(QStringLiteral("backup"), QStringLiteral("recording backup saved"),
        CrashReporting::Level::info,
        CrashReporting::Extras { { QStringLiteral("recordingId"), recordingId },
            { QStringLiteral("segments"), qlonglong(segments.size()) } });
    return paths;
}

void RecordingBackupStore::discardAudioFile(const QString& recordingId)
{
    const RecordingBackup paths = backup(recordingId);
    // The result is not checked, since the audio may already be gone. A folder without a manifest
    // needs nothing more.
    QFile::remove(paths.audioFileURL);
    std::optional<Manifest> manifest = readManifest(paths);
    if (!manifest)
        return;
    manifest->hasAudioFile = false;
    manifest->serverJobId.reset();
    manifest->lastFailureCode.reset();
    // Neither state makes sense once the audio and the job id are gone. The failure states stay,
    // so discarding audio does not by itself restart attempts that had ended.
    if (manifest->syncState == State::localRecording || manifest->syncState == State::serverProcessing)
        manifest->syncState = State::localReady;
    manifest->updatedAt = now();
    writeManifest(paths, *manifest);
    qCInfo(loggers::backup(), "Discarded local audio file for %s", qUtf8Printable(recordingId));
}

std::vector<RecordingBackup> RecordingBackupStore::listBackups()
{
    std::vector<RecordingBackup> backups;
    // Folders whose manifest is missing or damaged are included; callers can tell them apart by
    // loading the manifest.
    for (Listed& item : listWithManifests())
        backups.push_back(std::move(item.backup));
    return backups;
}

std::map<QString, RecordingBackupManifest> RecordingBackupStore::loadAll()
{
    std::map<QString, RecordingBackupManifest> manifests;
    for (Listed& item : listWithManifests()) {
        // A single unreadable manifest makes the whole call throw, whereas a folder without one is
        // just left out.
        if (item.failure)
            std::rethrow_exception(item.failure);
        if (item.manifest)
            manifests.insert_or_assign(item.backup.recordingId, std::move(*item.manifest));
    }
    return manifests;
}

std::optional<RecordingBackupManifest> RecordingBackupStore::loadManifest(const QString& recordingId)
{
    // Needs no check for the folder: opening a file in a missing folder fails with ENOENT, which
    // reads as none.
    return readManifest(backup(recordingId));
}

std::vector<LiveTranscriptSegment> RecordingBackupStore::loadSegments(const QString& recordingId)
{
    const std::optional<QByteArray> bytes
        = readIfPresent(backup(recordingId).segmentsFileURL, RecordingBackupStore::kMaxSegmentsBytes);
    // No file means no segments, because saveNow removes the file when the list is empty.
    if (!bytes)
        return {};
    return json::decode<std::vector<LiveTranscriptSegment>>(*bytes);
}

void RecordingBackupStore::removeBackup(const QString& recordingId)
{
    const std::optional<RecordingBackup> found = existingBackup(recordingId);
    if (!found)
        return;
    // ENOENT is accepted because the folder may vanish after the check above, and gone is the
    // wanted result.
    if (const int error = PrivateFiles::removeTree(found->directoryURL); error != 0 && error != ENOENT)
        throw RecordingBackupError(Kind::removeFailed, found->directoryURL, error);
    setRecordingMark(recordingId, false);
    qCInfo(loggers::backup(), "Removed backup for %s", qUtf8Printable(recordingId));
}

void RecordingBackupStore::removeAll()
{
    const QString base = baseDirectory();
    if (!pathExists(base))
        return;
    if (const int error = PrivateFiles::removeTree(base); error != 0 && error != ENOENT)
        throw RecordingBackupError(Kind::removeFailed, base, error);
    {
        // The block releases the lock before logging. The marks go only after the folders have
        // been removed, so a failed removal leaves them in place.
        RecordingMarks& marks = recordingMarks();
        const std::lock_guard lock(marks.mutex);
        marks.ids.clear();
    }
    qCInfo(loggers::backup(), "Removed all pending recording backups");
}

void RecordingBackupStore::recordSyncAttempt(const QString& recordingId)
{
    // A folder without a manifest is skipped, so counting an attempt does not create one.
    changeManifest(recordingId, WithoutManifest::skip, [](Manifest& manifest) {
        manifest.lastSyncAttemptAt = now();
        manifest.syncAttemptCount += 1;
        return true;
    });
}

std::optional<RecordingBackup> RecordingBackupStore::recordSaveFailure(
    const QString& recordingId, const QString& message)
{
    std::optional<RecordingBackup> found;
    changeManifest(
        recordingId, WithoutManifest::usePlaceholder,
        [&](Manifest& manifest) {
            manifest.lastErrorMessage = message.toStdString();
            // A backup the server is processing keeps that state and its job id; only the message
            // is recorded. markRetryableFailure overrides this with a second change.
            if (manifest.syncState != State::serverProcessing)
                manifest.syncState = State::retryableFailure;
            return true;
        },
        &found);
    if (found)
        qCCritical(loggers::backup(), "Recorded save failure for %s", qUtf8Printable(recordingId));
    return found;
}

void RecordingBackupStore::markRetryableFailure(
    const QString& recordingId, const QString& message, const std::optional<QString>& failureCode)
{
    // None means that the folder does not exist. Otherwise the call has written a manifest, from a
    // placeholder if need be, so the skip below does not lose the change.
    if (!recordSaveFailure(recordingId, message))
        return;
    changeManifest(recordingId, WithoutManifest::skip, [&](Manifest& manifest) {
        // Set again because recordSaveFailure leaves serverProcessing alone; here the job is given
        // up, so its id goes too. Without a failure code, the earlier code is cleared.
        manifest.syncState = State::retryableFailure;
        manifest.serverJobId.reset();
        manifest.lastFailureCode = toStd(failureCode);
        return true;
    });
}

void RecordingBackupStore::markServerProcessing(const QString& recordingId, const std::optional<QString>& serverJobId)
{
    const bool written = changeManifest(recordingId, WithoutManifest::usePlaceholder, [&](Manifest& manifest) {
        manifest.syncState = State::serverProcessing;
        // Without a new id the stored one is kept, so a repeated mark does not lose track of the
        // job.
        if (serverJobId)
            manifest.serverJobId = serverJobId->toStdString();
        manifest.lastFailureCode.reset();
        return true;
    });
    if (written)
        qCInfo(loggers::backup(), "Marked server processing for %s", qUtf8Printable(recordingId));
}

void RecordingBackupStore::markAuthenticationRequired(const QString& recordingId)
{
    markFailed(
        recordingId, State::authenticationRequired, "authentication_required", "Marked authentication required for %s");
}

void RecordingBackupStore::markPermanentFailure(const QString& recordingId)
{
    markFailed(recordingId, State::permanentFailure, "permanent_failure", "Marked permanent failure for %s");
}

void RecordingBackupStore::clearAuthenticationRequired(const QString& recordingId)
{
    const bool written = changeManifest(recordingId, WithoutManifest::skip, [](Manifest& manifest) {
        // Acts only on the state it undoes. Returning false leaves the file and its `updatedAt`
        // unchanged, so the list order does not move.
        if (manifest.syncState != State::authenticationRequired)
            return false;
        manifest.syncState = State::localReady;
        manifest.lastFailureCode.reset();
        return true;
    });
    if (written)
        qCInfo(loggers::backup(), "Cleared authentication required for %s", qUtf8Printable(recordingId));
}

void RecordingBackupStore::resetOversizedFailure(const QString& recordingId)
{
    const bool written = changeManifest(recordingId, WithoutManifest::skip, [](Manifest& manifest) {
        // Tests the state but not the reason for the failure; resetOversizedPermanentFailures
        // checks the message before it calls this.
        if (manifest.syncState != State::permanentFailure)
            return false;
        manifest.syncState = State::localReady;
        manifest.lastFailureCode.reset();
        manifest.lastErrorMessage.reset();
        return true;
    });
    if (written)
        qCInfo(
            loggers::backup(), "Reset oversized permanent failure for recompression: %s", qUtf8Printable(recordingId));
}

std::vector<QString> RecordingBackupStore::resetOversizedPermanentFailures()
{
    std::vector<Listed> listed;
    try {
        listed = listWithManifests();
    } catch (const std::exception&) {
        // A folder that cannot be listed counts as nothing to reset.
        return {};
    }
    std::vector<QString> reset;
    for (const Listed& item : listed) {
        const std::optional<Manifest>& manifest = item.manifest;
        // Without audio there is nothing to compress again, and without a message the reason for
        // the failure is unknown.
        if (!manifest || manifest->syncState != State::permanentFailure || !manifest->hasAudioFile
            || !manifest->lastErrorMessage)
            continue;
        // The failure code is the same for every permanent failure, so the message text alone
        // singles out the size refusals. Changing that wording where it is produced would stop the
        // match.
        if (!QString::fromStdString(*manifest->lastErrorMessage)
                 .contains(QLatin1String("too large to upload"), Qt::CaseInsensitive))
            continue;
        try {
            resetOversizedFailure(item.backup.recordingId);
            reset.push_back(item.backup.recordingId);
        } catch (const std::exception&) {
            // Skipped: the next repair is the user's next upload refusal.
        }
    }
    return reset;
}

bool RecordingBackupStore::isRecordingInThisProcess(const QString& recordingId)
{
    RecordingMarks& marks = recordingMarks();
    const std::lock_guard lock(marks.mutex);
    return marks.ids.count(recordingId) > 0;
}

std::optional<RecordingBackupStore::Recovery> RecordingBackupStore::recoverInterruptedRecording(
    const QString& recordingId)
{
    const std::optional<RecordingBackup> found = existingBackup(recordingId);
    // While the capture runs here, localRecording is the right state and the audio is still in
    // use, so it must not be repaired or discarded.
    if (!found || isRecordingInThisProcess(recordingId))
        return std::nullopt;
    std::optional<Manifest> manifest = readManifest(*found);
    // Any other state means that the capture was already closed, by a save or an earlier recovery.
    if (!manifest || manifest->syncState != State::localRecording)
        return std::nullopt;
    // A kept stop is better than the folder alone, since it has the title, transcript and
    // segments. If the save throws, the exception reaches the caller and the stop is kept.
    if (const std::optional<UnsavedStop> stop = unsavedStop(recordingId)) {
        save(recordingId, stop->title, stop->type, stop->transcript, stop->durationSeconds, stop->segments);
        qCInfo(loggers::backup(), "Saved the stopped recording %s that could not be saved before",
            qUtf8Printable(recordingId));
        return std::nullopt;
    }
    return recoverFromFolder(*found, std::move(*manifest));
}

std::optional<RecordingBackupStore::Recovery> RecordingBackupStore::recoverFromUnreadableManifest(
    const QString& recordingId)
{
    const std::optional<RecordingBackup> found = existingBackup(recordingId);
    if (!found || isRecordingInThisProcess(recordingId))
        return std::nullopt;
    try {
        // A manifest that reads well needs no rescue. A missing one goes straight on to the
        // placeholder, with nothing to set aside.
        if (readManifest(*found))
            return std::nullopt;
    } catch (const std::exception&) {
        // Moved out of the way first, so that the manifest written by recoverFromFolder does not
        // replace the damaged one.
        setAsideCorruptManifest(recordingId);
    }
    return recoverFromFolder(*found, placeholderFor(*found));
}

RecordingBackupStore::Recovery RecordingBackupStore::recoverFromFolder(
    const RecordingBackup& found, RecordingBackupManifest manifest)
{
    Recovery recovery;
    // Both are needed: the flag may have been set at the start of a capture that never wrote a
    // file.
    if (manifest.hasAudioFile && pathExists(found.audioFileURL)) {
        const WavHeaderRepair::Result audio = WavHeaderRepair::repair(found.audioFileURL);
        recovery.durationSeconds = audio.durationSeconds;
        recovery.audioBytes = audio.dataBytes;
        // A capture that was cut off never reached the save that gives its length, so the length
        // found in the audio is used.
        manifest.durationSeconds = audio.durationSeconds;
        if (RecordingAudioUploadPolicy::shouldUpload(audio.durationSeconds, audio.dataBytes)) {
            recovery.outcome = Recovery::Outcome::audioKept;
        } else {
            QFile::remove(found.audioFileURL);
            manifest.hasAudioFile = false;
            recovery.outcome = Recovery::Outcome::audioDiscarded;
        }
    } else {
        // Corrects a claim to audio that is not there, so the sync does not look for a missing
        // file.
        manifest.hasAudioFile = false;
    }
    // Also set when the audio was discarded: the folder leaves localRecording either way, so the
    // next recovery does not take it up again.
    manifest.syncState = State::localReady;
    manifest.updatedAt = now();
    writeManifest(found, manifest);
    qCInfo(loggers::backup(), "Recovered interrupted recording backup %s (%lld audio bytes)",
        qUtf8Printable(found.recordingId), static_cast<long long>(recovery.audioBytes));
    return recovery;
}

QString RecordingBackupStore::setAsideCorruptManifest(const QString& recordingId)
{
    const RecordingBackup paths = backup(recordingId);
    const QByteArray source = QFile::encodeName(paths.manifestURL);
    const QString first = paths.directoryURL + QLatin1Char('/') + QLatin1String(kCorruptManifestFileName);
    for (int n = 1;; ++n) {
        // The first try has no number, the second ends in ".2" and the third in ".3", so earlier
        // damaged manifests are all kept.
        const QString target = n == 1 ? first : first + QLatin1Char('.') + QString::number(n);
        // Never replaces what is there: EEXIST tries the next name. Moves a
        // file that cannot be read, or a folder in the manifest's place, too.
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, QFile::encodeName(target).constData(), RENAME_NOREPLACE)
            == 0) {
            qCWarning(loggers::backup(), "Set aside undecodable manifest of %s", qUtf8Printable(recordingId));
            return target;
        }
        // Only a taken name is worth another try; any other error would come back for each name
        // and keep the loop running.
        if (errno != EEXIST)
            throw RecordingBackupError(Kind::writeFailed, target, errno);
    }
}

} // namespace vell
