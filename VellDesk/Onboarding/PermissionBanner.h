#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace vell {

class ElidedLabel;
class PermissionProbe;

// The notice the main window lays over its content for a missing
// permission: what is missing, why, one button towards the fix and one that
// hides the notice. The button's label follows the live permission state;
// what the taps do is the host's. Named "permission-banner-<kind>", its
// buttons "-action" and "-dismiss".
class PermissionBanner final : public QFrame {
    Q_OBJECT
public:
    enum class Kind { microphone, accessibility };

    PermissionBanner(Kind kind, PermissionProbe& permissions, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    static QString kindName(Kind kind);
    // Re-reads the permission state and the texts.
    void refresh();

Q_SIGNALS:
    void actionRequested();
    void dismissed();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Kind m_kind;
    PermissionProbe& m_permissions;
    QLabel* m_title = nullptr;
    ElidedLabel* m_detail = nullptr;
    QPushButton* m_action = nullptr;
    QPushButton* m_dismiss = nullptr;
};

} // namespace vell
