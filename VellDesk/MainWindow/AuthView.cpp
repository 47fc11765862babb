#include "MainWindow/AuthView.h"

#include "Companion/FlowLayout.h"
#include "Core/AppState.h"
#include "Core/Detached.h"
#include "Core/SignInStatus.h"
#include "Design/DesignSystem.h"
#include "Design/ReturnPressesButton.h"
#include "Design/TabOrder.h"
#include "Design/VellComponents.h"
#include "Design/VellTabBar.h"
#include "Foundation/Text/LanguageManager.h"
#include "MainWindow/MainWindowPresenter.h"
#include "MainWindow/MainWindowText.h"
#include "MainWindow/MainWindowTr.h"
#include "UI/StyleRole.h"
#include "UI/SymbolIcons.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <algorithm>

namespace vell {

namespace {

constexpr int kFieldWidth = 380;
constexpr int kSmallestHeight = 600;

QLabel* smallLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    design::setTextStyle(label, design::TextStyle::caption);
    label->setWordWrap(true);
    label->setMaximumWidth(kFieldWidth);
    return label;
}

// Centres a widget whose wrapped text needs the height for its width: an item
// aligned in a layout gets only its preferred size.
void addCentred(QBoxLayout* into, QWidget* widget)
{
    auto* centred = new QHBoxLayout;
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addStretch(1);
    centred->addWidget(widget, 100);
    centred->addStretch(1);
    into->addLayout(centred);
}

void invalidateNested(QLayout* layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout* nested = layout->itemAt(i)->layout())
            invalidateNested(nested);
    }
    layout->invalidate();
}

// The height a layout gives `widget` at `width` once it is shown, whether it
// is shown now or not (a layout leaves hidden widgets out of its own sums).
int shownHeight(const QWidget* widget, int width)
{
    // A hidden widget's layouts are not laid out again when a text in them
    // changes, and keep the heights they had.
    if (widget->isHidden() && widget->layout())
        invalidateNested(widget->layout());
    const int fitted
        = std::clamp(width, widget->minimumWidth(), std::max(widget->minimumWidth(), widget->maximumWidth()));
    int height = widget->hasHeightForWidth() ? widget->heightForWidth(fitted) : -1;
    if (height < 0)
        height = widget->sizeHint().expandedTo(widget->minimumSizeHint()).height();
    return std::clamp(height, widget->minimumHeight(), std::max(widget->minimumHeight(), widget->maximumHeight()));
}

// A widget made inside a parent that is hidden before it is ever shown stays
// hidden itself until that parent shows, and the parent's layout leaves it
// out: mark the children of a row shown, so the row measures whole while
// another mode is on screen.
void markChildrenShown(QWidget* row)
{
    for (QWidget* child : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            child->setVisible(true);
    }
}

} // namespace

AuthView::AuthView(
    AppState& appState, LanguageManager& language, MainWindowPresenter& presenter, QUrl website, QWidget* parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_language(language)
    , m_presenter(presenter)
    , m_website(std::move(website))
{
    setObjectName(QStringLiteral("auth-view"));
    // Return does nothing of this view's own, on a field or a button.
    ReturnPressesButton::keepsReturnKey(this);
    // The form scrolls where the window is shorter than it (the register
    // form in Russian), so the window never grows past its size.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("auth-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(m_scroll);
    body->setAutoFillBackground(false);
    m_scroll->setWidget(body);
    outer->addWidget(m_scroll);
    m_layout = new QVBoxLayout(body);
    // Narrow margins above and below: the column centres itself where there
    // is room, and a short window keeps its height for it (anchorHeader).
    m_layout->setContentsMargins(design::space::page, design::space::xl, design::space::page, design::space::xl);
    m_layout->setSpacing(design::space::xxl);
    // In place of a flexible space above the header: the room that centres
    // the tallest mode (anchorHeader).
    m_headerOffset = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_layout->addSpacerItem(m_headerOffset);

    auto* header = m_header = new QVBoxLayout;
    header->setSpacing(design::space::l);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("auth-app-icon"));
    icon->setPixmap(design::applicationIcon(64));
    header->addWidget(icon, 0, Qt::AlignHCenter);
    auto* name = new QLabel(QStringLiteral("VellDesk"), this);
    name->setObjectName(QStringLiteral("auth-product-name"));
    design::setTextStyle(name, design::TextStyle::largeTitle);
    header->addWidget(name, 0, Qt::AlignHCenter);
    m_tagline = new VellSectionHeader(QString(), this);
    m_tagline->setAlignment(Qt::AlignHCenter);
    addCentred(header, m_tagline);
    m_layout->addLayout(header);

    // The tab bar is rebuilt on a change of language; it sits in this slot.
    m_layout->addSpacing(0);

    buildForm();
    buildSentPanel();
    m_resetNotice = smallLabel(this, QStringLiteral("auth-password-reset-sent-text"));
    m_resetNotice->setAlignment(Qt::AlignHCenter);
    addCentred(m_layout, m_resetNotice);
    m_error = smallLabel(this, QStringLiteral("auth-error-text"));
    m_error->setAlignment(Qt::AlignHCenter);
    design::setTextTone(m_error, design::TextTone::destructive);
    addCentred(m_layout, m_error);
    m_submit = new VellPrimaryButton(QString(), this);
    m_submit->setObjectName(QStringLiteral("auth-submit-button"));
    m_submit->setAutoDefault(false);
    m_layout->addWidget(m_submit, 0, Qt::AlignHCenter);
    m_layout->addStretch(1);

    markChildrenShown(m_consentRow);
    markChildrenShown(m_sentPanel);
    body->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);

    connect(m_consent, &QCheckBox::toggled, this, &AuthView::refresh);
    connect(m_email, &QLineEdit::textEdited, this, [this] {
        // A keystroke in the e-mail ends the reset notice.
        if (m_appState.signInStatus().passwordResetSent())
            m_appState.signInStatus().setPasswordResetSent(false);
    });
    connect(m_submit, &QPushButton::clicked, this, [this] {
        if (canSubmit() && !m_appState.signInStatus().isLoading())
            submit();
    });
    connect(m_forgot, &QPushButton::clicked, this, [this] {
        if (isEmailValid() && !m_appState.signInStatus().isLoading())
            forgotPassword();
    });
    connect(m_sendAgain, &QPushButton::clicked, this, [this] { m_appState.signInStatus().setMagicLinkSent(false); });
    connect(m_terms, &QPushButton::clicked, this, [this] { m_presenter.openLink(termsURL()); });
    connect(m_privacy, &QPushButton::clicked, this, [this] { m_presenter.openLink(privacyURL()); });
    connect(&m_appState, &AppState::changed, this, &AuthView::refresh);
    retranslate();
}

void AuthView::buildForm()
{
    m_form = new QWidget(this);
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(design::space::m);
    auto field = [&](const QString& objectName, bool secret) {
        auto* edit = new VellTextField(m_form);
        edit->setObjectName(objectName);
        edit->setMaximumWidth(kFieldWidth);
        edit->setMinimumWidth(kFieldWidth);
        if (secret)
            edit->setEchoMode(QLineEdit::Password);
        form->addWidget(edit, 0, Qt::AlignHCenter);
        connect(edit, &QLineEdit::textChanged, this, &AuthView::refresh);
        return edit;
    };
    m_email = field(QStringLiteral("auth-email-field"), false);
    m_password = field(QStringLiteral("auth-password-field"), true);
    m_confirm = field(QStringLiteral("auth-confirm-password-field"), true);
    m_lengthHint = smallLabel(m_form, QStringLiteral("auth-password-length-hint"));
    addCentred(form, m_lengthHint);
    m_mismatch = smallLabel(m_form, QStringLiteral("auth-password-mismatch"));
    design::setTextTone(m_mismatch, design::TextTone::destructive);
    addCentred(form, m_mismatch);
    m_consentRow = new QWidget(m_form);
    m_consentRow->setMaximumWidth(kFieldWidth);
    auto* consent = new QHBoxLayout(m_consentRow);
    consent->setContentsMargins(0, 0, 0, 0);
    consent->setSpacing(design::space::s);
    m_consent = new QCheckBox(m_consentRow);
    m_consent->setObjectName(QStringLiteral("auth-legal-consent-toggle"));
    consent->addWidget(m_consent, 0, Qt::AlignTop);
    auto* consentText = new QVBoxLayout;
    consentText->setSpacing(design::space::xs);
    m_consentText = smallLabel(m_consentRow, QStringLiteral("auth-legal-consent-text"));
    consentText->addWidget(m_consentText);
    // The two links run on one line while they fit, else on two (the
    // Russian names are long).
    auto* links = new FlowLayout(nullptr, 6);
    auto link = [&](const QString& objectName) {
        auto* button = new QPushButton(m_consentRow);
        button->setObjectName(objectName);
        button->setFlat(true);
        design::setTextStyle(button, design::TextStyle::caption);
        ui::setStyleRole(button, QStringLiteral("inline-link"));
        button->setCursor(Qt::PointingHandCursor);
        links->addWidget(button);
        return button;
    };
    m_terms = link(QStringLiteral("auth-terms-link"));
    // The dot in the links' own type, so it sits on their line.
    auto* separator = new QLabel(QStringLiteral("·"), m_consentRow);
    design::setTextStyle(separator, design::TextStyle::caption);
    design::setTextTone(separator, design::TextTone::secondary);
    separator->setAlignment(Qt::AlignCenter);
    m_terms->ensurePolished();
    separator->setFixedHeight(m_terms->sizeHint().height());
    links->addWidget(separator);
    m_privacy = link(QStringLiteral("auth-privacy-link"));
    consentText->addLayout(links);
    consent->addLayout(consentText, 1);
    addCentred(form, m_consentRow);
    m_forgot = new VellGhostButton(QString(), m_form);
    m_forgot->setObjectName(QStringLiteral("auth-forgot-password-button"));
    form->addWidget(m_forgot, 0, Qt::AlignHCenter);
    m_layout->addWidget(m_form);
}

void AuthView::buildSentPanel()
{
    m_sentPanel = new QWidget(this);
    m_sentPanel->setObjectName(QStringLiteral("auth-magic-link-sent"));
    auto* sent = new QVBoxLayout(m_sentPanel);
    sent->setSpacing(design::space::l);
    auto* envelope = new QLabel(m_sentPanel);
    symbols::setLabelSymbol(envelope, QStringLiteral("envelope"), 48);
    sent->addWidget(envelope, 0, Qt::AlignHCenter);
    m_sentTitle = new QLabel(m_sentPanel);
    design::setTextStyle(m_sentTitle, design::TextStyle::title);
    sent->addWidget(m_sentTitle, 0, Qt::AlignHCenter);
    m_sentText = new QLabel(m_sentPanel);
    m_sentText->setObjectName(QStringLiteral("auth-magic-link-sent-text"));
    m_sentText->setTextFormat(Qt::PlainText);
    design::setTextStyle(m_sentText, design::TextStyle::body);
    addCentred(sent, m_sentText);
    m_sendAgain = new VellGhostButton(QString(), m_sentPanel);
    m_sendAgain->setObjectName(QStringLiteral("auth-send-again-button"));
    sent->addWidget(m_sendAgain, 0, Qt::AlignHCenter);
    m_layout->addWidget(m_sentPanel);
}

QString AuthView::rawValue(AuthMode mode)
{
    switch (mode) {
    case AuthMode::login:
        return QStringLiteral("Login");
    case AuthMode::registerAccount:
        return QStringLiteral("Register");
    case AuthMode::magicLink:
        return QStringLiteral("Magic Link");
    }
    return {};
}

void AuthView::rebuildTabs()
{
    const int index = m_layout->indexOf(m_form) - 1;
    if (m_tabs) {
        m_layout->removeWidget(m_tabs);
        m_tabs->hide();
        m_tabs->deleteLater();
    } else {
        delete m_layout->takeAt(index);
    }
    //: Sign-in screen: tab of signing in with e-mail and password
    m_tabs = new VellTabBar({ { MainWindowTr::tr("Login"), rawValue(AuthMode::login) },
                                //: Sign-in screen: tab of creating an account
                                { MainWindowTr::tr("Register"), rawValue(AuthMode::registerAccount) },
                                { MainWindowTr::tr("Magic Link"), rawValue(AuthMode::magicLink) } },
        rawValue(m_mode), this);
    m_tabs->setObjectName(QStringLiteral("auth-mode-picker"));
    m_layout->insertWidget(index, m_tabs, 0, Qt::AlignHCenter);
    connect(m_tabs, &VellTabBar::selectionChanged, this, [this](const QVariant& value) {
        for (AuthMode mode : { AuthMode::login, AuthMode::registerAccount, AuthMode::magicLink }) {
            if (value.toString() == rawValue(mode))
                setAuthMode(mode);
        }
    });
    // Made anew, the tabs are read where they stand: above the fields.
    design::followLayoutOrder(this);
}

void AuthView::setAuthMode(AuthMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    m_appState.signInStatus().setMagicLinkSent(false);
    m_appState.signInStatus().setPasswordResetSent(false);
    m_appState.signInStatus().clearError();
    m_consent->setChecked(false);
    if (m_tabs && m_tabs->selection().toString() != rawValue(mode))
        m_tabs->setSelection(rawValue(mode));
    refresh();
}

QSize AuthView::minimumSizeHint() const
{
    // As wide as the form and as tall as a window's smallest height: a
    // taller form scrolls, its bar in the right margin (balanceScrollBar).
    const QMargins margins = m_layout->contentsMargins();
    QSize smallest = m_layout->totalMinimumSize();
    smallest.setWidth(smallest.width() - margins.right()
        + std::max(margins.left(), m_scroll->verticalScrollBar()->sizeHint().width()));
    smallest.setHeight(kSmallestHeight);
    return smallest;
}

int AuthView::characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool AuthView::isEmailValid() const
{
    const QString email = m_email->text();
    return email.contains(QLatin1Char('@')) && email.contains(QLatin1Char('.'));
}

bool AuthView::canSubmit() const
{
    if (m_mode == AuthMode::magicLink && m_appState.signInStatus().magicLinkSent())
        return false;
    if (!isEmailValid())
        return false;
    switch (m_mode) {
    case AuthMode::login:
        return !m_password->text().isEmpty();
    case AuthMode::registerAccount:
        return characterCount(m_password->text()) >= kMinimumPasswordLength && m_password->text() == m_confirm->text()
            && m_consent->isChecked();
    case AuthMode::magicLink:
        return m_consent->isChecked();
    }
    return false;
}

QString AuthView::languageCode() const
{
    return m_language.locale().language() == QLocale::Russian ? QStringLiteral("ru") : QStringLiteral("en");
}

QUrl AuthView::legalURL(const QString& page) const
{
    // The site's own path prefix stays; a Russian interface reads the "/ru" pages.
    QUrl url = m_website;
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + (languageCode() == QLatin1String("ru") ? QStringLiteral("/ru/") : QStringLiteral("/")) + page);
    return url;
}

QUrl AuthView::termsURL() const
{
    return legalURL(QStringLiteral("terms"));
}

QUrl AuthView::privacyURL() const
{
    return legalURL(QStringLiteral("privacy"));
}

void AuthView::submit()
{
    const QString email = m_email->text();
    const QString password = m_password->text();
    const bool accepted = m_consent->isChecked();
    switch (m_mode) {
    case AuthMode::login:
        startDetached(m_appState.signIn(email, password));
        break;
    case AuthMode::registerAccount:
        startDetached(m_appState.registerAccount(email, password, accepted));
        break;
    case AuthMode::magicLink:
        startDetached(m_appState.sendMagicLink(email, accepted));
        break;
    }
}

void AuthView::forgotPassword()
{
    startDetached(m_appState.requestPasswordReset(m_email->text(), languageCode()));
}

void AuthView::retranslate()
{
    rebuildTabs();
    m_tagline->setText(MainWindowTr::tr("YOUR SECOND BRAIN"));
    //: Sign-in screen: placeholder of the e-mail field
    m_email->setPlaceholderText(MainWindowTr::tr("Email"));
    //: Sign-in screen: placeholder of the password field
    m_password->setPlaceholderText(MainWindowTr::tr("Password"));
    m_confirm->setPlaceholderText(MainWindowTr::tr("Confirm Password"));
    m_lengthHint->setText(
        mainWindowText(QT_TRANSLATE_N_NOOP("MainWindow", "At least %n characters"), kMinimumPasswordLength));
    m_mismatch->setText(MainWindowTr::tr("Passwords don't match"));
    m_consentText->setText(MainWindowTr::tr("I agree to VellDesk's legal terms."));
    m_terms->setText(MainWindowTr::tr("Terms of Service"));
    m_privacy->setText(MainWindowTr::tr("Privacy Policy"));
    m_forgot->setText(MainWindowTr::tr("Forgot password?"));
    m_sentTitle->setText(MainWindowTr::tr("Check your email"));
    m_sendAgain->setText(MainWindowTr::tr("Send again"));
    m_resetNotice->setText(MainWindowTr::tr("If this email is registered, we sent a password reset link."));
    refresh();
}

void AuthView::refresh()
{
    const bool loading = m_appState.signInStatus().isLoading();
    const bool sent = m_mode == AuthMode::magicLink && m_appState.signInStatus().magicLinkSent();
    m_form->setVisible(!sent);
    m_sentPanel->setVisible(sent);
    // Set while the form is shown too, so the panel measures as it will show.
    m_sentText->setText(MainWindowTr::tr("We sent a sign-in link to %1").arg(m_email->text()));
    const bool registering = m_mode == AuthMode::registerAccount;
    const std::vector<QWidget*> rows = rowsOf(m_mode);
    for (QWidget* row : std::initializer_list<QWidget*> { m_password, m_confirm, m_lengthHint, m_consentRow, m_forgot })
        row->setVisible(std::find(rows.begin(), rows.end(), row) != rows.end());
    const QString password = m_password->text();
    const bool tooShort = !password.isEmpty() && characterCount(password) < kMinimumPasswordLength;
    design::setTextTone(m_lengthHint, tooShort ? design::TextTone::destructive : design::TextTone::secondary);
    m_mismatch->setVisible(registering && !m_confirm->text().isEmpty() && m_confirm->text() != password);
    // A button with the focus stays enabled while its request runs (its
    // press then does nothing): disabling it would move the focus on, and
    // this view never moves the focus.
    const auto keepsFocus = [loading](const QWidget* button) { return loading && button->hasFocus(); };
    m_forgot->setEnabled((isEmailValid() && !loading) || keepsFocus(m_forgot));
    m_resetNotice->setVisible(m_mode == AuthMode::login && m_appState.signInStatus().passwordResetSent());
    // A request's own error, else why the user has to sign in again.
    const bool ended = m_appState.signInStatus().sessionEnded() && !m_appState.signInStatus().error();
    m_error->setVisible(m_appState.signInStatus().error().has_value() || ended);
    // The state keeps the rejection in English (a sentence callers compare);
    // the reader sees it in the interface language.
    QString error = m_appState.signInStatus().error().value_or(QString());
    if (error == QLatin1String("Invalid credentials"))
        error = MainWindowTr::tr("Invalid credentials");
    m_error->setText(ended ? MainWindowTr::tr("Your session ended. Please sign in again.") : error);
    const QString submit = m_mode == AuthMode::login ? MainWindowTr::tr("Login", "the button that signs in")
        : registering                                ? MainWindowTr::tr("Create Account")
                                                     : MainWindowTr::tr("Send Magic Link");
    m_submit->setText(loading ? QStringLiteral("…") : submit);
    const bool disabled = !canSubmit() || loading;
    m_submit->setEnabled(!disabled || keepsFocus(m_submit));
    m_submit->setDisabledLook(disabled);
    anchorHeader();
}

std::vector<QWidget*> AuthView::rowsOf(AuthMode mode) const
{
    switch (mode) {
    case AuthMode::login:
        return { m_email, m_password, m_forgot };
    case AuthMode::registerAccount:
        return { m_email, m_password, m_confirm, m_lengthHint, m_consentRow };
    case AuthMode::magicLink:
        return { m_email, m_consentRow };
    }
    return {};
}

int AuthView::formHeight(AuthMode mode, int width) const
{
    const std::vector<QWidget*> rows = rowsOf(mode);
    const QMargins margins = m_form->layout()->contentsMargins();
    int height = margins.top() + margins.bottom() + m_form->layout()->spacing() * static_cast<int>(rows.size() - 1);
    for (const QWidget* row : rows)
        height += shownHeight(row, width);
    return height;
}

void AuthView::anchorHeader()
{
    if (!m_headerOffset || !m_tabs)
        return;
    // The scroll area's whole width, as if no scroll bar took its part, so
    // the place never depends on whether one shows (balanceScrollBar).
    QMargins margins = m_layout->contentsMargins();
    const int width = m_scroll->contentsRect().width() - 2 * margins.left();
    const int height = m_scroll->contentsRect().height();
    if (width <= 0 || height <= 0)
        return;
    // Hidden rows take their fonts and paddings from the style only once
    // polished.
    m_form->ensurePolished();
    m_sentPanel->ensurePolished();
    int body = shownHeight(m_sentPanel, width);
    for (const AuthMode mode : { AuthMode::login, AuthMode::registerAccount, AuthMode::magicLink })
        body = std::max(body, formHeight(mode, width));
    const int header = m_header->hasHeightForWidth() ? m_header->heightForWidth(width) : m_header->sizeHint().height();
    // The header, the tabs, the tallest body and the button; the passing
    // lines (a notice, an error, a mismatch) take the room below.
    const int rows = header + shownHeight(m_tabs, width) + body + shownHeight(m_submit, width);
    // Closer groups and narrower margins where the tallest mode would not
    // fit otherwise (a small screen), so its button stays in view there.
    const bool compact = rows + 3 * design::space::xxl + 2 * design::space::xl > height;
    const int spacing = compact ? design::space::l : design::space::xxl;
    const int edge = compact ? design::space::l : design::space::xl;
    const int offset = std::max(0, (height - 2 * edge - rows - 3 * spacing) / 2);
    if (m_headerOffset->sizeHint().height() == offset && m_layout->spacing() == spacing && margins.top() == edge)
        return;
    m_layout->setSpacing(spacing);
    margins.setTop(edge);
    margins.setBottom(edge);
    m_layout->setContentsMargins(margins);
    m_headerOffset->changeSize(0, offset, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_layout->invalidate();
}

void AuthView::balanceScrollBar()
{
    // A scroll bar (the register form on a short window) takes its width
    // from the right margin, so the column stays centred on the window and
    // no mode moves it sideways.
    const int taken = std::max(0, m_scroll->contentsRect().width() - m_scroll->viewport()->width());
    QMargins margins = m_layout->contentsMargins();
    const int right = std::max(0, margins.left() - taken);
    if (margins.right() == right)
        return;
    margins.setRight(right);
    m_layout->setContentsMargins(margins);
}

bool AuthView::eventFilter(QObject* watched, QEvent* event)
{
    // A row's text or font changed its size.
    if (event->type() == QEvent::LayoutRequest && watched == m_scroll->widget())
        anchorHeader();
    else if (event->type() == QEvent::Resize && watched == m_scroll->viewport())
        balanceScrollBar();
    return QWidget::eventFilter(watched, event);
}

void AuthView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    anchorHeader();
}

void AuthView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        retranslate();
    else if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        anchorHeader();
}

} // namespace vell

#include "moc_AuthView.cpp"
