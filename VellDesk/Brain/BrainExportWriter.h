#pragma once

#include "Models/BrainContextResponse.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace vell {

// Asks the user for the folder an export is written into; none when the user
// cancels. Tests answer it without a dialog.
class BrainFolderPicker {
public:
    virtual ~BrainFolderPicker() = default;
    virtual QCoro::Task<std::optional<QString>> chooseFolder(QString title) = 0;
};

// The folder picker of the desktop: a window-modal folder dialog, awaited
// without a nested event loop.
class DialogFolderPicker final : public BrainFolderPicker {
public:
    explicit DialogFolderPicker(QWidget* parent = nullptr);
    void setParentWindow(QWidget* parent) { m_parent = parent; }
    QCoro::Task<std::optional<QString>> chooseFolder(QString title) override;

private:
    QWidget* m_parent;
};

// What writing one export's files came to.
struct BrainExportOutcome {
    int written = 0;
    // The first refusal or write failure, as the sentence shown.
    std::optional<QString> failure;
};

// Writes the service's export files under `folder`, each atomically at its
// relative `path` (missing folders are made). A path that is empty, absolute,
// holds a "." or ".." part or a NUL, or passes through a symbolic link below
// the folder is refused; the other files are still written.
BrainExportOutcome writeBrainExport(const QString& folder, const std::vector<BrainExportFile>& files);

// Whether `path` may be written under a folder at all (the test of the text
// alone, before the disk is looked at).
bool isSafeExportPath(const QString& path);

} // namespace vell
