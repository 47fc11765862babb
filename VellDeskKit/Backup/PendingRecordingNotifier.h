#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <utility>

namespace vell {

// The two notifications about saved recordings, for the rest of the
// application: the main window and the library connect to the shared
// instance. Emitted on the main thread.
class PendingRecordingNotifier final : public QObject {
    Q_OBJECT
public:
    static constexpr auto syncDidFinishName = "pendingRecordingSyncDidFinish";
    static constexpr auto recoveryNoticeName = "pendingRecordingRecoveryNotice";

    static PendingRecordingNotifier& shared();

    explicit PendingRecordingNotifier(QObject* parent = nullptr);

    void postSyncDidFinish(const QString& recordingId) { Q_EMIT pendingRecordingSyncDidFinish(recordingId); }
    // The notice is also kept until someone shows it: the sync recovers at
    // launch, before the main window is on screen to listen.
    void postRecoveryNotice(const QString& message)
    {
        m_unshownRecoveryNotice = message;
        Q_EMIT pendingRecordingRecoveryNotice(message);
    }
    // The latest recovery notice nobody has shown yet; taken once.
    std::optional<QString> takeRecoveryNotice() { return std::exchange(m_unshownRecoveryNotice, std::nullopt); }

Q_SIGNALS:
    // A backup reached the service and was removed; the library and the
    // recording detail refresh.
    void pendingRecordingSyncDidFinish(const QString& recordingId);
    // A text for the user about a saved recording.
    void pendingRecordingRecoveryNotice(const QString& message);

private:
    std::optional<QString> m_unshownRecoveryNotice;
};

} // namespace vell
