#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpacerItem;
class QStackedWidget;
class QVBoxLayout;

namespace vell {

class LanguageManager;
class AppState;
class MainWindowPresenter;
class VellGhostButton;
class VellPrimaryButton;
class VellTabBar;

// The screen shown while nobody is signed in: login, registration or a
// sign-in link by e-mail, and in login mode a password-reset e-mail. Every
// request goes to the application state, whose values it shows.
class AuthView final : public QWidget {
    Q_OBJECT
public:
    enum class AuthMode { login, registerAccount, magicLink };
    static constexpr int kMinimumPasswordLength = 8;

    AuthView(AppState& appState, LanguageManager& language, MainWindowPresenter& presenter, QUrl website,
        QWidget* parent = nullptr);

    AuthMode authMode() const { return m_mode; }
    void setAuthMode(AuthMode mode);
    bool canSubmit() const;
    bool isEmailValid() const;
    // "ru" for a Russian interface, else "en".
    QString languageCode() const;
    QUrl termsURL() const;
    QUrl privacyURL() const;
    static int characterCount(const QString& text);
    static QString rawValue(AuthMode mode);

    void submit();
    void forgotPassword();

    // Tall enough at its narrowest for the form's wrapped texts (hints,
    // errors, consent) as well.
    QSize minimumSizeHint() const override;

    QLineEdit* emailField() const { return m_email; }
    QLineEdit* passwordField() const { return m_password; }
    QLineEdit* confirmField() const { return m_confirm; }
    QCheckBox* consentToggle() const { return m_consent; }
    VellPrimaryButton* submitButton() const { return m_submit; }
    VellGhostButton* forgotButton() const { return m_forgot; }
    QLabel* lengthHint() const { return m_lengthHint; }
    QLabel* mismatchHint() const { return m_mismatch; }
    QLabel* resetNotice() const { return m_resetNotice; }
    QLabel* errorLine() const { return m_error; }
    QWidget* linkSentPanel() const { return m_sentPanel; }
    VellTabBar* tabBar() const { return m_tabs; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The fields with the consent and the panel of a sent sign-in link.
    void buildForm();
    void buildSentPanel();
    QUrl legalURL(const QString& page) const;
    void rebuildTabs();
    void retranslate();
    void refresh();
    // The form's rows `mode` shows, top to bottom (the mismatch line, which
    // comes and goes with the typing, left out).
    std::vector<QWidget*> rowsOf(AuthMode mode) const;
    // What the form takes in `mode` at `width` once laid out, shown or not.
    int formHeight(AuthMode mode, int width) const;
    // Keeps the header where the tallest of the modes, centred, puts it:
    // the logo, the tabs and the first field stay put whichever mode is
    // shown, and a shorter mode leaves its room below the button.
    void anchorHeader();
    // Keeps the column centred on the window whether a scroll bar shows.
    void balanceScrollBar();

    AppState& m_appState;
    LanguageManager& m_language;
    MainWindowPresenter& m_presenter;
    QUrl m_website;
    AuthMode m_mode = AuthMode::login;

    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QSpacerItem* m_headerOffset = nullptr;
    QVBoxLayout* m_header = nullptr;
    QLabel* m_tagline = nullptr;
    VellTabBar* m_tabs = nullptr;
    QWidget* m_form = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirm = nullptr;
    QLabel* m_lengthHint = nullptr;
    QLabel* m_mismatch = nullptr;
    QWidget* m_consentRow = nullptr;
    QCheckBox* m_consent = nullptr;
    QLabel* m_consentText = nullptr;
    QPushButton* m_terms = nullptr;
    QPushButton* m_privacy = nullptr;
    VellGhostButton* m_forgot = nullptr;
    QWidget* m_sentPanel = nullptr;
    QLabel* m_sentTitle = nullptr;
    QLabel* m_sentText = nullptr;
    VellGhostButton* m_sendAgain = nullptr;
    QLabel* m_resetNotice = nullptr;
    QLabel* m_error = nullptr;
    VellPrimaryButton* m_submit = nullptr;
};

} // namespace vell
