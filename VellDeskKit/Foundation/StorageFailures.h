#pragma once

#include <QObject>
#include <QString>
#include <mutex>
#include <set>

namespace vell {

// Where the user's data could not be written (a folder without write
// permission, a full disk). The stores log each failure; this announces
// the first failure in each folder once per run, so that the user hears
// what is not being kept, and where, once however often the writes fail.
// Any thread may report; the signal comes on the main thread, a turn of
// the event loop later.
class StorageFailures final : public QObject {
    Q_OBJECT
public:
    enum class Data { signIn, settings, dictations };
    Q_ENUM(Data)

    static StorageFailures& shared();
    static void report(Data data, const QString& folder);
    // A file of `data` that did not read was set aside as `keptAs`, and a
    // fresh one begun: announced once per file.
    static void reportSetAside(Data data, const QString& keptAs);

    // Forgets the folders announced (tests).
    void reset();

Q_SIGNALS:
    void saveFailed(vell::StorageFailures::Data data, QString folder);
    void fileSetAside(vell::StorageFailures::Data data, QString keptAs);

private:
    using QObject::QObject;
    void announceOnce(Data data, const QString& folder);

    std::mutex m_mutex;
    std::set<QString> m_announced;
    std::set<QString> m_setAside;
};

} // namespace vell
