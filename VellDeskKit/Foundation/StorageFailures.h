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

    // Forgets the folders announced (tests).
    void reset();

Q_SIGNALS:
    void saveFailed(vell::StorageFailures::Data data, QString folder);

private:
    using QObject::QObject;
    void announceOnce(Data data, const QString& folder);

    std::mutex m_mutex;
    std::set<QString> m_announced;
};

} // namespace vell
