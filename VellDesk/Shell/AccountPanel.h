#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QStackedWidget;

namespace vell {

class AppState;
class VellPrimaryButton;
class VellGhostButton;
class VellTextField;

// The main window's content until the full screens exist: the sign-in form
// (password, or a link by e-mail) while signed out, and the account with
// "Sign Out" while signed in. Both show their progress and errors; every
// text from the service or the user is plain text.
class AccountPanel final : public QWidget {
    Q_OBJECT
public:
    explicit AccountPanel(AppState& state, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    AppState& m_state;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_title = nullptr;
    VellTextField* m_email = nullptr;
    VellTextField* m_password = nullptr;
    VellPrimaryButton* m_submit = nullptr;
    VellGhostButton* m_magicLink = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_error = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_account = nullptr;
    VellPrimaryButton* m_signOut = nullptr;
    QLabel* m_version = nullptr;
};

} // namespace vell
