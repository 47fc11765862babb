/*
 * Shows either a sign-in form or the signed-in account, and turns clicks into asynchronous
 * operations on the shared application state. The constructor builds both pages once and wires
 * them; it leaves their texts empty. Nothing is read back from an operation directly: the state
 * reports a change, and refresh derives the page, texts, enabled buttons, progress and error from
 * it anew. A language change takes the same path, so whatever depends on state or language belongs
 * in refresh.
 */
#include "Shell/AccountPanel.h"

#include "Core/AppState.h"
#include "Core/AppVersionInfo.h"
#include "Core/Detached.h"
#include "Core/SignInStatus.h"
#include "Design/DesignSystem.h"
#include "Design/VellComponents.h"
#include "UI/PlainLabel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vell {

namespace {

// Fixes the translation context as "AccountPanel". The widget's own tr() would look under the
// namespace-qualified class name instead, so changing this string detaches existing translations.
struct AccountPanelTr {
    Q_DECLARE_TR_FUNCTIONS(AccountPanel)
};

} // namespace

namespace {
QLabel* centredLabel(QWidget* parent, const char* name)
{
    QLabel* label = ui::plainLabel({}, parent, QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
} // namespace

AccountPanel::AccountPanel(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    auto* outer = new QVBoxLayout(this);
    // Together with the stretch added after the column, this centres the column vertically and
    // leaves the version label at the bottom edge.
    outer->addStretch(1);
    auto* column = new QWidget(this);
    column->setMaximumWidth(380);
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(design::space::m);
    m_title = centredLabel(column, "auth-title");
    design::setTextStyle(m_title, design::TextStyle::title2);
    layout->addWidget(m_title);

    m_pages = new QStackedWidget(column);
    auto* signIn = new QWidget(m_pages);
    auto* form = new QVBoxLayout(signIn);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(design::space::m);
    m_email = new VellTextField(signIn);
    m_email->setObjectName(QStringLiteral("auth-email-field"));
    m_password = new VellTextField(signIn);
    m_password->setObjectName(QStringLiteral("auth-password-field"));
    m_password->setEchoMode(QLineEdit::Password);
    m_submit = new VellPrimaryButton(QString(), signIn);
    m_submit->setObjectName(QStringLiteral("auth-submit-button"));
    m_magicLink = new VellGhostButton(QString(), signIn);
    m_magicLink->setObjectName(QStringLiteral("auth-magic-link-button"));
    m_notice = centredLabel(signIn, "auth-notice");
    form->addWidget(m_email);
    form->addWidget(m_password);
    form->addWidget(m_submit);
    form->addWidget(m_magicLink, 0, Qt::AlignHCenter);
    form->addWidget(m_notice);
    // The order of insertion matters: the form becomes page 0 and the account page 1, the numbers
    // refresh selects by.
    m_pages->addWidget(signIn);

    auto* account = new QWidget(m_pages);
    auto* accountLayout = new QVBoxLayout(account);
    accountLayout->setContentsMargins(0, 0, 0, 0);
    m_account = centredLabel(account, "account-signed-in-label");
    m_signOut = new VellPrimaryButton(QString(), account);
    m_signOut->setObjectName(QStringLiteral("account-sign-out-button"));
    accountLayout->addWidget(m_account);
    accountLayout->addWidget(m_signOut);
    m_pages->addWidget(account);
    layout->addWidget(m_pages);

    m_progress = new QProgressBar(column);
    m_progress->setObjectName(QStringLiteral("auth-progress"));
    // An empty range gives a busy animation, as the length of an operation is not known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(4);
    layout->addWidget(m_progress);
    // The error sits below the pages, not inside one, so a failed sign-out can show here as well
    // as a failed sign-in. The notice, in contrast, belongs to the form and disappears with it.
    m_error = centredLabel(column, "auth-error");
    design::setTextTone(m_error, design::TextTone::destructive);
    layout->addWidget(m_error);

    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    m_version = centredLabel(this, "sidebar-app-version");
    design::setTextStyle(m_version, design::TextStyle::caption);
    // The version is read once, as refresh does not touch this label. If the information cannot be
    // read, the label is hidden and the panel works without it.
    try {
        const AppVersionInfo version(AppVersionInfo::bundleInfoDictionary());
        m_version->setText(version.displayText());
        m_version->setAccessibleName(version.accessibleText());
    } catch (const AppVersionInfo::Error&) {
        m_version->hide();
    }
    outer->addWidget(m_version);

    // The address is trimmed because pasted text often carries spaces; the password is passed
    // exactly as typed, since a space may be part of it.
    connect(m_submit, &QPushButton::clicked, this,
        [this] { startDetached(m_state.signIn(m_email->text().trimmed(), m_password->text())); });
    // Enter goes through the button rather than to signIn, so it does nothing while the button is
    // disabled and cannot start a second sign-in.
    connect(m_password, &QLineEdit::returnPressed, m_submit, &QPushButton::click);
    connect(m_magicLink, &QPushButton::clicked, this,
        [this] { startDetached(m_state.sendMagicLink(m_email->text().trimmed(), true)); });
    connect(m_signOut, &QPushButton::clicked, this, [this] { startDetached(m_state.signOut()); });
    connect(&m_state, &AppState::changed, this, &AccountPanel::refresh);
    // The first call fills in the texts and picks the page without waiting for a change of state.
    refresh();
}

void AccountPanel::refresh()
{
    const bool signedIn = m_state.isAuthenticated();
    // Any of the three operations blocks all the buttons, on the hidden page too, so that one
    // cannot be started from here during another.
    const bool busy = m_state.signInStatus().isLoading() || m_state.signInStatus().isCheckingAuth()
        || m_state.signInStatus().isSigningOut();
    m_pages->setCurrentIndex(signedIn ? 1 : 0);
    m_title->setText(signedIn ? AccountPanelTr::tr("Your account") : AccountPanelTr::tr("Sign in to VellDesk"));
    //: Tray sign-in panel: placeholder of the e-mail field
    m_email->setPlaceholderText(AccountPanelTr::tr("Email"));
    //: Tray sign-in panel: placeholder of the password field
    m_password->setPlaceholderText(AccountPanelTr::tr("Password"));
    m_submit->setText(AccountPanelTr::tr("Sign In"));
    m_magicLink->setText(AccountPanelTr::tr("Email me a sign-in link"));
    m_signOut->setText(
        m_state.signInStatus().isSigningOut() ? AccountPanelTr::tr("Signing out…") : AccountPanelTr::tr("Sign Out"));
    m_submit->setEnabled(!busy);
    m_submit->setDisabledLook(busy);
    m_magicLink->setEnabled(!busy);
    m_signOut->setEnabled(!busy);
    m_signOut->setDisabledLook(busy);
    m_progress->setVisible(busy);
    // An empty text clears the notice once the state no longer reports a sent link.
    m_notice->setText(m_state.signInStatus().magicLinkSent()
            ? AccountPanelTr::tr("Check your email and open the link on this computer.")
            : QString());
    m_error->setText(m_state.signInStatus().error().value_or(QString()));
    m_error->setVisible(m_state.signInStatus().error().has_value());
    // Without a user the label keeps its last text.
    if (const auto& user = m_state.currentUser())
        m_account->setText(AccountPanelTr::tr("Signed in as ") + QString::fromStdString(user->email));
}

void AccountPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The texts were translated when they were set, so they have to be set again for the new
    // language.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        refresh();
}

} // namespace vell

#include "moc_AccountPanel.cpp"
