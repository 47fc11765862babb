#include "Backup/PendingRecordingNotifier.h"

namespace vell {

PendingRecordingNotifier& PendingRecordingNotifier::shared()
{
    // Never destroyed: observers may outlive static destruction order.
    static auto* notifier = new PendingRecordingNotifier;
    return *notifier;
}

PendingRecordingNotifier::PendingRecordingNotifier(QObject* parent)
    : QObject(parent)
{
}

} // namespace vell
