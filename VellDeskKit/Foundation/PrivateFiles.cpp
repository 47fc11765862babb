/*
 * Creates, replaces, moves aside and deletes files and folders through direct system calls. The
 * functions that report an errno save it before a clean-up call such as close or unlink can
 * overwrite it. setAside reports failure by an empty string instead. writeAtomically fills a
 * temporary file through writeAll and renames it, while removeTree hands the contents of a folder
 * to removeEntries, which works relative to open descriptors. No state is kept between calls.
 */
#include "Foundation/PrivateFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vell {

namespace {

// On failure errno still holds the reason, and the caller reads it from there. An empty array
// succeeds without a write.
bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        // A signal that arrives before anything was written is no failure, so the same bytes are
        // tried again.
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write may take fewer bytes than asked: of 10 bytes with 4 written, the next turn starts
        // at offset 4 with 6 left.
        data += written;
        left -= written;
    }
    return true;
}

// Removes everything inside the open folder `folder`; returns errno.
int removeEntries(int folder)
{
    // fdopendir takes over the descriptor and closedir closes it, so a duplicate is listed and the
    // caller's stays open for the calls below.
    const int listing = ::dup(folder);
    if (listing < 0)
        return errno;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        const int error = errno;
        ::close(listing);
        return error;
    }
    // Names first: removing while reading a folder may skip entries.
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error; only an errno cleared before each call
    // tells them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0)
        return readError;

    for (const std::string& name : names) {
        struct stat info { };
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that vanished since the listing is already what the caller wants, so it is
            // skipped.
            if (errno == ENOENT)
                continue;
            return errno;
        }
        if (S_ISDIR(info.st_mode)) {
            // O_NOFOLLOW makes this fail if the entry has become a link since fstatat looked at
            // it. Each level of nesting keeps one more descriptor open until its recursion
            // returns.
            const int child = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                return errno;
            const int error = removeEntries(child);
            ::close(child);
            if (error != 0)
                return error;
            // The folder can go only now, since unlinkat with AT_REMOVEDIR takes empty folders
            // only.
            if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                return errno;
        } else if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
            return errno;
        }
    }
    return 0;
}

} // namespace

int PrivateFiles::makeFolder(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    // After the loop this tells whether the last part was created by this call; earlier parts
    // overwrite each other's result.
    bool made = false;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        made = ::mkdir(native.constData(), kFolderMode) == 0;
        if (made)
            continue;
        const int error = errno;
        struct stat info { };
        // An existing part is fine if stat, which follows links, finds a folder behind it. Its
        // mode is left alone unless it is the last part.
        if (error != EEXIST || ::stat(native.constData(), &info) != 0)
            return error;
        if (!S_ISDIR(info.st_mode))
            return ENOTDIR;
    }
    const QByteArray native = QFile::encodeName(absolute);
    struct stat info { };
    if (::stat(native.constData(), &info) != 0)
        return errno;
    // Only what is looser than 0700 is closed up: a folder its owner made
    // read-only stays as the owner wants it, and is not written.
    // One made here is 0700 whatever the umask.
    const mode_t mode = info.st_mode & 07777;
    // The mask only removes bits: 0755 becomes 0700, while 0500 stays 0500 and ends in EACCES
    // below.
    const mode_t tightened = made ? mode_t(kFolderMode) : mode & kFolderMode;
    if (tightened != mode && ::chmod(native.constData(), tightened) != 0)
        return errno;
    if (tightened != kFolderMode)
        return EACCES;
    return 0;
}

QString PrivateFiles::setAside(const QString& path)
{
    const QByteArray source = QFile::encodeName(path);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString first = path + QStringLiteral(".unreadable-") + stamp;
    // The first try has no number and the next ones end in -2, -3 and so on up to -999; after that
    // the move is given up.
    for (int n = 1; n < 1000; ++n) {
        const QString target = n == 1 ? first : first + QLatin1Char('-') + QString::number(n);
        const QByteArray native = QFile::encodeName(target);
        // RENAME_NOREPLACE makes the check for a free name and the move one step, so no file can
        // appear in between and be overwritten.
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, native.constData(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        // Never through a link: a link moved aside keeps pointing where it did.
        const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        // The move has already succeeded, so a failure to open or to change the mode does not
        // alter the result.
        if (fd >= 0) {
            struct stat info { };
            if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
                ::fchmod(fd, 0600);
            ::close(fd);
        }
        return target;
    }
    return {};
}

int PrivateFiles::writeAtomically(const QString& path, const QByteArray& bytes)
{
    const QFileInfo target(path);
    // The temporary file sits beside the target because rename cannot cross file systems. For
    // "a.json" the pattern is ".a.json.XXXXXX", and mkostemp replaces the X's in place, so
    // afterwards it holds the real name.
    QByteArray pattern = QFile::encodeName(
        target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    // mkostemp creates the file with mode 0600 before anything is written.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    // The data must reach storage before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0)
        error = errno;
    // close can report a late write error; it counts only when no earlier error is held.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(pattern.constData(), QFile::encodeName(path).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(pattern.constData());
        return error;
    }
    // Make the rename itself durable; the data is already on disk.
    const int folder = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // From here the new file is in place, so failing to open or flush the folder is not reported.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
}

int PrivateFiles::removeTree(const QString& path)
{
    if (path.isEmpty() || QDir::isRelativePath(path))
        return EINVAL;
    // cleanPath also drops a trailing slash, with which lstat would follow a link instead of
    // looking at the link itself.
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    struct stat info { };
    if (::lstat(native.constData(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(native.constData()) == 0 ? 0 : errno;
    const int folder = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return errno;
    const int error = removeEntries(folder);
    ::close(folder);
    if (error != 0)
        return error;
    return ::rmdir(native.constData()) == 0 ? 0 : errno;
}

QString PrivateFiles::describeErrno(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace vell
