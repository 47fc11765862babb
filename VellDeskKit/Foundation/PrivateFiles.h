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

    // Creates the missing folders of `path`, each 0700, and makes the last
    // one 0700 also when it was there already. ENOTDIR when a part of the
    // path is not a folder.
    static int makeFolder(const QString& path);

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
