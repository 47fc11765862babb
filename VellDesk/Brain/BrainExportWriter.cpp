/*
 * Asks for a folder through an awaited dialog and writes a batch of export files below it. For
 * each file the path text is tested first, then the disk is searched for symbolic links, the
 * missing folders are made, the links are looked for again, and the content is written. A refused
 * or failed file does not end the batch.
 */
#include "Brain/BrainExportWriter.h"

#include "Brain/BrainText.h"
#include "Core/TextContexts.h"
#include "Foundation/PrivateFiles.h"
#include "Platform/DialogAnswer.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStringList>
#include <cerrno>
#include <sys/stat.h>

namespace vell {

DialogFolderPicker::DialogFolderPicker(QWidget* parent)
    : m_parent(parent)
{
}

QCoro::Task<std::optional<QString>> DialogFolderPicker::chooseFolder(QString title)
{
    // The dialog is a child of m_parent and can be deleted with it while the coroutine is
    // suspended; the QPointer then turns null instead of dangling.
    QPointer<QFileDialog> dialog = new QFileDialog(m_parent, title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setWindowModality(Qt::WindowModal);
    co_return co_await chosenFile(dialog);
}

bool isSafeExportPath(const QString& path)
{
    // A NUL would end the C string given to the system calls early, so the path used would differ
    // from the one tested.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QChar(u'\0')) || path.endsWith('/'))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        // An empty part comes from a doubled slash: "a//b" splits into "a", "" and "b". Only whole
        // parts count, so "..." and "a..b" pass.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

namespace {

// 0 when no part of `relative` below `base` is a symbolic link (missing parts
// are fine); ELOOP when one is.
int checkNoLinks(const QString& base, const QStringList& parts)
{
    // The walk starts below the base, so the chosen folder may itself be a link.
    QString current = base;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        struct stat info { };
        // lstat reports on the link itself, where stat would follow it. At the first missing part
        // the walk can stop, as nothing exists below it.
        if (::lstat(QFile::encodeName(current).constData(), &info) != 0)
            return errno == ENOENT ? 0 : errno;
        if (S_ISLNK(info.st_mode))
            return ELOOP;
    }
    return 0;
}

// Makes the missing folders of `parts` (all but the file name) below `base`,
// each 0700; folders already there are left as they are.
int makeMissingFolders(const QString& base, const QStringList& parts)
{
    QString current = base;
    // For "a/b/c.md" this makes base/a, then base/a/b.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        current += QLatin1Char('/') + parts[i];
        // EEXIST counts as success, because several files of one export may share a folder.
        if (::mkdir(QFile::encodeName(current).constData(), PrivateFiles::kFolderMode) != 0 && errno != EEXIST)
            return errno;
    }
    return 0;
}

} // namespace

BrainExportOutcome writeBrainExport(const QString& folder, const std::vector<BrainExportFile>& files)
{
    BrainExportOutcome outcome;
    const QString base = QDir::cleanPath(folder);
    const auto fail = [&outcome](QString sentence) {
        if (!outcome.failure)
            outcome.failure = std::move(sentence);
    };
    for (const auto& file : files) {
        const QString path = QString::fromStdString(file.path);
        if (base.isEmpty() || !QDir::isAbsolutePath(base) || !isSafeExportPath(path)) {
            fail(BrainTr::tr("The export file \"%1\" was not written: its path leaves the chosen folder.").arg(path));
            continue;
        }
        const QStringList parts = path.split(QLatin1Char('/'));
        // The parts include the file name, so a link already standing at the target is refused
        // too. Testing before the folders are made keeps mkdir from following a link found here.
        if (checkNoLinks(base, parts) == ELOOP) {
            fail(BrainTr::tr("The export file \"%1\" was not written: its path leaves the chosen folder.").arg(path));
            continue;
        }
        const QString target = base + QLatin1Char('/') + path;
        int error = makeMissingFolders(base, parts);
        // A link made while the folders were made is still refused.
        if (error == 0 && checkNoLinks(base, parts) == ELOOP) {
            fail(BrainTr::tr("The export file \"%1\" was not written: its path leaves the chosen folder.").arg(path));
            continue;
        }
        // A folder error skips the write and is reported by the same branch as a write error.
        if (error == 0)
            error = PrivateFiles::writeAtomically(target, QByteArray::fromStdString(file.markdown));
        if (error != 0) {
            fail(BrainTr::tr("The export file \"%1\" could not be written: %2")
                     .arg(path, PrivateFiles::describeErrno(error)));
            continue;
        }
        ++outcome.written;
    }
    return outcome;
}

} // namespace vell
