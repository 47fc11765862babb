#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>

class QWidget;

namespace vell {

// What the inbox asks of the desktop: the file to upload, the confirmation
// of an item deletion and opening a web link. Tests answer without showing
// anything.
class InboxPresenter {
public:
    virtual ~InboxPresenter() = default;

    // The local file the user picked among the inbox's upload types; none
    // when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseUploadFile(QWidget* context) = 0;
    // Delete the item for good?
    virtual QCoro::Task<bool> confirmDeleteItem(QWidget* context) = 0;
    virtual void openUrl(const QUrl& url) = 0;
};

} // namespace vell
