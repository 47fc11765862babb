#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>

class QWidget;

namespace vell {

// What the recording detail page asks of the desktop: the delete
// confirmation, the export's save panel, the share menu for a link and the
// clipboard. Tests answer them without showing anything.
class RecordingDetailPresenter {
public:
    virtual ~RecordingDetailPresenter() = default;

    // Move the recording to the trash (or, `permanently`, delete it for good)?
    virtual QCoro::Task<bool> confirmDelete(QWidget* context, bool permanently) = 0;
    // The file the user picked to save an export named `proposedName` with
    // `extension`; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseExportFile(
        QWidget* context, QString proposedName, QString extension)
        = 0;
    // Offers what can be done with a share link, anchored at `anchor`'s centre.
    virtual void showShareMenu(QWidget* anchor, QUrl link) = 0;
    virtual void copyText(const QString& text) = 0;
};

} // namespace vell
