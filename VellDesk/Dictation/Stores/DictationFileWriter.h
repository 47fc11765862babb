#pragma once

#include "Foundation/Async/SerialQueue.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace vell {

// The one writer of the dictation stores' files: saves run on a worker
// thread in the order they were asked for, each file encoded there from the
// snapshot it was handed and written atomically (folder 0700, file 0600). A
// file asked to be saved again before its turn is written once, from the
// newest snapshot. The main thread never waits on the disk, except in
// flush(). Destroying the writer writes what is queued.
class DictationFileWriter final {
public:
    // Builds the file's bytes on the worker; throws on failure.
    using Encode = std::function<QByteArray()>;
    // Called on the worker with the reason of a failed save.
    using Failure = std::function<void(const QString& reason)>;

    // `label` names the worker's thread.
    explicit DictationFileWriter(std::string label = "dictation-files");
    ~DictationFileWriter();
    DictationFileWriter(const DictationFileWriter&) = delete;
    DictationFileWriter& operator=(const DictationFileWriter&) = delete;

    void save(const QString& path, Encode encode, Failure onFailure);
    // Removes the file once every save asked for before is done; a save of
    // it still waiting for its turn is dropped. A file already gone is no
    // failure.
    void remove(const QString& path, Failure onFailure);
    // Returns once every save asked for so far is on disk (or has failed).
    void flush();

    // The file written whole: the folder is made, the bytes replace the file
    // atomically. Returns the reason of a failure, else empty.
    static QString writeNow(const QString& path, const QByteArray& bytes);

private:
    struct Pending {
        Encode encode;
        Failure onFailure;
    };
    void writePending(const QString& path);

    std::mutex m_mutex;
    std::map<QString, Pending> m_pending;
    SerialQueue m_queue;
};

} // namespace vell
