#pragma once

#include <QByteArray>
#include <QString>

namespace vell {

// The file operations every store of user data shares: folders 0700, files
// 0600 written atomically, and recursive removal that never follows a
// symbolic link. Each returns 0 on success or the errno of the failure.
class PrivateFiles final {
public:
    static constexpr unsigned kFolderMode = 0700;

    PrivateFiles() = delete;

    // Creates the missing folders of `path`, each 0700. The last one, when
    // it was there already, loses what it grants the group and others; one
    // its owner made stricter than 0700 (read-only, say) is left so, and
    // gives EACCES, as a folder that cannot be written does. ENOTDIR when a
    // part of the path is not a folder.
    static int makeFolder(const QString& path);

    // Moves a file that cannot be read out of the way of the next save, as
    // "<path>.unreadable-<UTC time>", never over another file, and makes a
    // regular one 0600. Moves a link or a folder in the file's place as it
    // is, never following it. The new path, or empty when it could not move.
    static QString setAside(const QString& path);

    // Writes `bytes` to a new 0600 file in the same folder, flushes it to
    // storage and renames it over `path`, so a reader sees the old file or
    // the new one, never a part. Nothing is left behind on failure.
    static int writeAtomically(const QString& path, const QByteArray& bytes);

    // Removes `path` with everything below it. A symbolic link, at the top
    // or inside, is removed itself and never followed. EINVAL for an empty
    // or relative path; ENOENT when nothing is there.
    static int removeTree(const QString& path);

    // The system's sentence for an errno.
    static QString describeErrno(int error);
};

} // namespace vell
