/*
 * Merges saves by path and runs them one after another on a worker queue. save() stores the newest
 * snapshot in m_pending under the mutex and posts a job only when none waits for that path;
 * writePending() later takes the snapshot out and writes it. flush() posts a marker job and waits
 * for it.
 */
#include "Dictation/Stores/DictationFileWriter.h"

#include "Foundation/Error.h"
#include "Foundation/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <future>

namespace vell {

DictationFileWriter::DictationFileWriter(std::string label)
    : m_queue(std::move(label))
{
}

// m_queue is declared last and so destroyed first, while the mutex and map its jobs use still
// exist.
DictationFileWriter::~DictationFileWriter() = default;

void DictationFileWriter::save(const QString& path, Encode encode, Failure onFailure)
{
    bool queued = false;
    {
        const std::lock_guard lock(m_mutex);
        auto [slot, inserted] = m_pending.insert_or_assign(path, Pending { std::move(encode), std::move(onFailure) });
        queued = !inserted;
    }
    // A save already waiting for its turn picks up the newer snapshot.
    if (!queued)
        m_queue.post([this, path] { writePending(path); });
}

void DictationFileWriter::remove(const QString& path, Failure onFailure)
{
    {
        const std::lock_guard lock(m_mutex);
        m_pending.erase(path);
    }
    m_queue.post([path, onFailure = std::move(onFailure)] {
        if (!QFile::remove(path) && QFile::exists(path) && onFailure)
            onFailure(QStringLiteral("not removed"));
    });
}

void DictationFileWriter::flush()
{
    // On the worker itself, waiting for a job queued behind the current one would never end.
    if (m_queue.isCurrent())
        return;
    std::promise<void> done;
    auto finished = done.get_future();
    m_queue.post([&done] { done.set_value(); });
    finished.wait();
}

void DictationFileWriter::writePending(const QString& path)
{
    Pending pending;
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_pending.find(path);
        if (found == m_pending.end())
            return;
        // The snapshot leaves the map before it is encoded outside the lock: a save() arriving
        // meanwhile is not held up, finds no entry and posts a job of its own.
        pending = std::move(found->second);
        m_pending.erase(found);
    }
    QString failure;
    try {
        failure = writeNow(path, pending.encode());
    } catch (const std::exception& error) {
        failure = describeException(error);
    }
    if (!failure.isEmpty() && pending.onFailure)
        pending.onFailure(failure);
}

QString DictationFileWriter::writeNow(const QString& path, const QByteArray& bytes)
{
    if (const int error = PrivateFiles::makeFolder(QFileInfo(path).path()))
        return PrivateFiles::describeErrno(error);
    if (const int error = PrivateFiles::writeAtomically(path, bytes))
        return PrivateFiles::describeErrno(error);
    return {};
}

} // namespace vell
