#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace vell {

// The questions the recording views ask the user, and the one popover they
// open. Each question is asynchronous and shown over `context`'s window;
// tests answer them without showing anything.
class RecordingViewPresenter {
public:
    virtual ~RecordingViewPresenter() = default;

    // Throw away the recording under way?
    virtual QCoro::Task<bool> confirmDiscardRecording(QWidget* context) = 0;
    // Delete `count` recordings from the trash for good?
    virtual QCoro::Task<bool> confirmPermanentDelete(QWidget* context, int count) = 0;
    // The rename dialog of a speaker, opened with `draft` in its field: the
    // field's text on Save, none on Cancel.
    virtual QCoro::Task<std::optional<QString>> askSpeakerName(QWidget* context, QString draft) = 0;
    // Delete the person named `displayName`?
    virtual QCoro::Task<bool> confirmDeletePerson(QWidget* context, QString displayName) = 0;
    // Merge the renamed person into the existing one named `intoName`?
    virtual QCoro::Task<bool> confirmMergePerson(QWidget* context, QString intoName) = 0;

    // Shows `popover` (a window of its own) under `anchor`, and hides it again.
    // A popover the user dismisses hides itself.
    virtual void showPopover(QWidget* popover, QWidget* anchor) = 0;
    virtual void hidePopover(QWidget* popover) = 0;
};

} // namespace vell
