#pragma once

#include "MainWindow/SidebarSection.h"
#include "Models/Folder.h"

#include <QWidget>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace vell {

class AppSettings;

// The main window's first column: four groups of rows (Workspace, Recording
// Folders, Dictation, Tools) and the version footer. Rows only report what
// the user chose; the main window owns the state.
class MainSidebar final : public QWidget {
    Q_OBJECT
public:
    explicit MainSidebar(const AppSettings& appSettings, QWidget* parent = nullptr);

    // Redraws the rows for this state.
    void update(const OptionalSection& selected, const std::vector<Folder>& folders, bool bulkOperationRunning);
    QPushButton* row(const QString& identifier) const;
    // The row highlighted now, if any.
    QString highlightedRow() const;
    // The context menu of a folder's row (the caller owns it).
    QMenu* contextMenuFor(const Folder& folder);
    QLabel* versionFooter() const { return m_footer; }
    // The highlight: the stored accent at 15% opacity.

    // The interface language changed.
    void retranslate();
    // Puts the keyboard focus on the highlighted row (the first row when
    // none is); false when the sidebar is not shown.
    bool focusCurrentRow();

Q_SIGNALS:
    void sectionSelected(const SidebarSection& section);
    void newFolderRequested();
    void renameFolderRequested(const Folder& folder);
    void deleteFolderRequested(const Folder& folder);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    // The sidebar is one Tab stop: the highlighted row (or the first) takes
    // Tab, and the arrow keys move between the rows.
    void keepOneTabStop();
    QPushButton* tabStopRow() const;
    // `pageTab`: a place the row opens, announced as a page tab.
    QPushButton* addRow(QVBoxLayout* layout, const QString& identifier, const QString& title, const QString& icon,
        bool pageTab = false);

    const AppSettings& m_appSettings;
    OptionalSection m_selected;
    std::vector<Folder> m_folders;
    bool m_bulkRunning = false;
    // Set while the rows' checks are brought in line with the selection.
    bool m_syncingChecks = false;
    QWidget* m_rows = nullptr;
    QLabel* m_footer = nullptr;
    std::vector<std::pair<QString, QPushButton*>> m_buttons;
    QString m_highlighted;
};

} // namespace vell
