#pragma once

#include "Dictation/Engine/InputPermission.h"

#include <QFrame>
#include <QString>
#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QVBoxLayout;
class QPushButton;
class QSpacerItem;

namespace vell {

// One permission on the onboarding permission page: its name, what it is
// for, and by its status a green check mark, the button that moves it
// forward (while denied), or a "Restart Required" badge with a restart
// button and a note (while it waits for a restart); a badge and a note of
// what the session limits in place of both where it limits it.
class PermissionRow final : public QFrame {
    Q_OBJECT
public:
    struct Action {
        QString label;
        QString identifier; // the button's name is the row's base, "-" and this
    };
    struct Content {
        QString title;
        QString detail;
        InputPermission::Status status = InputPermission::Status::denied;
        std::optional<Action> primaryAction;
        std::optional<Action> restartAction;
        // The badge and the note, in the interface language.
        QString restartBadge;
        QString staleNote;
        // What keeps the permission from working fully in this session: shown
        // in place of the check mark and the button when set.
        QString limitBadge;
        QString limitNote;
    };

    PermissionRow(QString identifierBase, QWidget* parent = nullptr);

    void setContent(Content content);
    // Tighter round and between its texts, for a page short of height.
    void setCompact(bool compact);

Q_SIGNALS:
    // The shown content's primary or restart button was clicked.
    void primaryActionTriggered();
    void restartActionTriggered();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Puts the right-hand area beside the texts or under them, by the room.
    void placeTrailing();

    QString m_identifierBase;
    QVBoxLayout* m_texts = nullptr;
    QSpacerItem* m_beforeTrailing = nullptr;
    int m_gapBeforeTrailing = 16;
    Content m_content;
    QVBoxLayout* m_column = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    QLabel* m_check = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_limitBadge = nullptr;
    QPushButton* m_primary = nullptr;
    QPushButton* m_restart = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_limitNote = nullptr;
    QWidget* m_trailing = nullptr;
    QBoxLayout* m_line = nullptr;
    QBoxLayout* m_under = nullptr;
};

} // namespace vell
