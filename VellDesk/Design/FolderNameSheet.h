#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace vell {

class VellGhostButton;
class VellPrimaryButton;

// The sheet that names a new folder or renames one: a title, the name field,
// for a creation with recordings selected a checkbox that moves them into the
// folder, and Cancel and the primary button. The primary button stays
// disabled while the trimmed name is empty or a request runs.
class FolderNameSheet final : public QDialog {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString placeholder;
        QString primaryTitle;
        QString cancelTitle;
        QString moveSelectionText;
    };
    FolderNameSheet(Texts texts, bool canMoveSelection, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QCheckBox* moveCheckbox() const { return m_move; }
    VellPrimaryButton* primaryButton() const { return m_primary; }
    VellGhostButton* cancelButton() const { return m_cancel; }
    // A submit is under way: the primary button waits for it.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    void submitRequested();
    void cancelRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshPrimary();

    QLabel* m_title = nullptr;
    QLineEdit* m_name = nullptr;
    QCheckBox* m_move = nullptr;
    VellGhostButton* m_cancel = nullptr;
    VellPrimaryButton* m_primary = nullptr;
    bool m_busy = false;
};

} // namespace vell
