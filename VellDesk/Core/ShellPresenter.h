#pragma once

#include <QCoroTask>
#include <QString>

namespace vell {

// The shell's questions and notices to the user. Tests answer them without
// showing anything.
class ShellPresenter {
public:
    virtual ~ShellPresenter() = default;
    // Sign-out would remove `pendingBackups` recordings not yet uploaded.
    virtual QCoro::Task<bool> confirmSignOutWithPendingBackups(int pendingBackups) = 0;
    // Quit was chosen while a recording runs.
    virtual QCoro::Task<bool> confirmQuitWhileRecording() = 0;
    // A check for updates was asked for: the system's packages bring them.
    virtual QCoro::Task<void> tellUpdatesComeWithPackages() = 0;
};

} // namespace vell
