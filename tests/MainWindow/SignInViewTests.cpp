// The sign-in view on the development service: its modes, its checks, its
// notices and the legal pages (the import's tests are in SignInAndImportTests.cpp).
#include "Client/APIClient.h"
#include "Core/AppSettings.h"
#include "Core/SignInStatus.h"
#include "Design/VellComponents.h"
#include "Design/VellTabBar.h"
#include "Foundation/APIError.h"
#include "MainWindow/AuthView.h"
#include "MainWindow/MainWindowBanners.h"
#include "MainWindow/MainWindowFakes.h"
#include "MainWindow/MainWindowNotices.h"
#include "Shell/AppearanceController.h"
#include "Shell/ClientShellBackend.h"
#include "Shell/ShellFixture.h"
#include "support/DevService.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>

namespace vell::test {

// Runs the real AuthView on client state whose API address points at DevService, so a button press
// ends in a request that a test can look up through service.http(). The dialogs fake stands in for
// the window's presenter and records the links the view opens. A click returns before the reply
// has arrived, so tests use FakeService::waitUntil on the state before they look at what the reply
// changed.
class SignInViewTest : public ShellFixture {
protected:
    DevService service;
    FakeMainWindowPresenter dialogs;
    // Declared after dialogs, which its constructor takes, so members destroyed in reverse order
    // would drop the view first as well.
    std::unique_ptr<AuthView> view;

    void SetUp() override
    {
        ShellFixture::SetUp();
        // Tests look requests up by method and path afterwards. A check that nothing was sent
        // means something only if requests are kept.
        service.http().setKeepsRequests(true);
        variables[QStringLiteral("VELL_API_BASE_URL")] = service.baseUrl().toString();
        defaults->setValue(AppSettings::storedName(AppSettings::Key::onboardingV5PreAuthCompleted), true);
        // The backend is the one that talks through APIClient, so sign-in, refresh and reset go
        // all the way to the service. It has to be set before make(), as do the address and the
        // stored flag above, and the view comes last because its constructor dereferences state
        // and language.
        backendFactory = [](APIClient& client) { return std::make_unique<ClientShellBackend>(client); };
        make();
        settle();
        view = std::make_unique<AuthView>(*state, *language, dialogs, QUrl(QStringLiteral("https://velldesk.example")));
        view->show();
    }
    void TearDown() override
    {
        // The view goes while the state, language and presenter it was built on still exist;
        // settle() then lets pending events run without it.
        view.reset();
        settle();
    }
    // Replaces the whole text in one step and sends no key events. QLineEdit::setText emits
    // textChanged but not textEdited, so a test about a real keystroke uses QTest::keyClick
    // instead.
    void type(QLineEdit* field, const QString& text) { field->setText(text); }
};

TEST_F(SignInViewTest, StartsInLoginModeAndSignsInOnTheService)
{
    EXPECT_EQ(view->authMode(), AuthView::AuthMode::login);
    EXPECT_FALSE(view->consentToggle()->isVisible());
    EXPECT_FALSE(view->submitButton()->isEnabled());
    const auto account = service.seededAccount();
    // The address has an at sign but no dot after it. With a password present, the address alone
    // must be what keeps the button disabled.
    type(view->emailField(), QStringLiteral("nodot@host"));
    type(view->passwordField(), QStringLiteral("x"));
    EXPECT_FALSE(view->submitButton()->isEnabled());
    EXPECT_FALSE(view->forgotButton()->isEnabled());
    type(view->passwordField(), QStringLiteral("wrong-password"));
    type(view->emailField(), account.email);
    EXPECT_TRUE(view->submitButton()->isEnabled());
    // Both fields are valid here and the button is enabled, so only the view's handling of Return
    // can keep the request from going out. settle() gives a wrongly sent one time to reach the
    // service.
    QTest::keyClick(view->passwordField(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(service.http().requests("POST", QStringLiteral("/api/auth/login")).isEmpty()) << "Return sends nothing";
    view->submitButton()->click();
    // An assertion that stops the test, because the next line reads the error text and would
    // otherwise compare a line that is not filled yet.
    ASSERT_TRUE(FakeService::waitUntil([&] { return state->signInStatus().error().has_value(); }));
    EXPECT_EQ(view->errorLine()->text(), QStringLiteral("Invalid credentials"));
    // The address stays in its field after the refusal, so correcting the password is enough to
    // submit again.
    type(view->passwordField(), account.password);
    view->submitButton()->click();
    EXPECT_TRUE(FakeService::waitUntil([&] { return state->isAuthenticated(); }));
}

// The view never moves the focus: a refused sign-in leaves the keyboard on
// the button the user pressed, and Tab reads the mode tabs (made anew with
// each language) before the fields under them.
TEST_F(SignInViewTest, ARefusedSignInLeavesTheFocusOnItsButtonAndTabReadsTheTabsFirst)
{
    // A widget reports hasFocus() only inside the active window, so the view is made active
    // explicitly before any focus is checked.
    QApplication::setActiveWindow(view.get());
    const auto account = service.seededAccount();
    type(view->emailField(), account.email);
    type(view->passwordField(), QStringLiteral("wrong-password"));
    view->submitButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(view->submitButton()->hasFocus());
    // Space presses a focused push button, which is how a user who reached it with Tab would
    // submit.
    QTest::keyClick(view->submitButton(), Qt::Key_Space);
    ASSERT_TRUE(FakeService::waitUntil([&] { return state->signInStatus().error().has_value(); }));
    // The error may be set before everything that follows from it has run; settling first catches
    // a focus change that comes late.
    settle();
    EXPECT_EQ(QApplication::focusWidget(), view->submitButton());
    // The order Tab takes from the window's start: the tabs, then the e-mail.
    QStringList order;
    // The focus chain is a ring, so the walk starts after the view and ends on coming back to it.
    // Widgets that do not take Tab, are hidden within the view or have no object name are left
    // out.
    for (QWidget* at = view->nextInFocusChain(); at && at != view.get(); at = at->nextInFocusChain())
        if ((at->focusPolicy() & Qt::TabFocus) && at->isVisibleTo(view.get()) && !at->objectName().isEmpty())
            order << at->objectName();
    // QStringList::indexOf matches a pattern against the whole entry, so this finds the first name
    // that begins with "tab-".
    const auto tabs = order.indexOf(QRegularExpression(QStringLiteral("tab-.*")));
    const auto email = order.indexOf(QStringLiteral("auth-email-field"));
    // A missing tab would give -1, which is less than any email position and would pass the
    // comparison below, so presence is asserted first.
    ASSERT_GE(tabs, 0) << order.join(QLatin1Char(' ')).toStdString();
    EXPECT_LT(tabs, email) << order.join(QLatin1Char(' ')).toStdString();
}

TEST_F(SignInViewTest, RegistrationValidation)
{
    view->setAuthMode(AuthView::AuthMode::registerAccount);
    // The spaces around the address must not block submitting, and the end of the test checks that
    // they are still in the field as typed.
    type(view->emailField(), QStringLiteral(" a@b.c "));
    // One combination of inputs with the two results expected from it. canSubmit needs a long
    // enough password, an equal confirmation and the consent; mismatchShown is about the hint
    // only.
    struct Case {
        QString password;
        QString confirm;
        bool consent;
        bool canSubmit;
        bool mismatchShown;
    };
    // "👩‍👩‍👧" is one character of five code points and eight UTF-16 units.
    const QString family = QStringLiteral("👩‍👩‍👧");
    // The minimum is eight characters as a reader counts them. The family emoji plus six digits is
    // 7 characters and is refused, although it has 8 + 6 = 14 UTF-16 units; with seven digits it
    // is 8 and passes. An empty confirmation blocks submitting but shows no hint, since the user
    // has not typed a different one yet.
    const std::vector<Case> cases {
        { QStringLiteral("1234567"), QStringLiteral("1234567"), true, false, false },
        { QStringLiteral("12345678"), QStringLiteral("12345678"), true, true, false },
        { QStringLiteral("12345678"), QStringLiteral("12345678"), false, false, false },
        { QStringLiteral("12345678"), QString(), true, false, false },
        { QStringLiteral("12345678"), QStringLiteral("1234567x"), true, false, true },
        { family + QStringLiteral("123456"), family + QStringLiteral("123456"), true, false, false },
        { family + QStringLiteral("1234567"), family + QStringLiteral("1234567"), true, true, false },
    };
    // The rows share one view, and each sets all three inputs, so no row depends on what the one
    // before left behind.
    for (const Case& c : cases) {
        type(view->passwordField(), c.password);
        type(view->confirmField(), c.confirm);
        view->consentToggle()->setChecked(c.consent);
        EXPECT_EQ(view->canSubmit(), c.canSubmit) << c.password.toStdString();
        // isHidden() asks about the hint's own state, whatever its parents are doing, which
        // isVisible() would mix in.
        EXPECT_EQ(!view->mismatchHint()->isHidden(), c.mismatchShown) << c.confirm.toStdString();
    }
    EXPECT_EQ(AuthView::characterCount(family), 1);
    // Switching modes unticks the consent and clears the error, keeping the typing.
    state->reportAuthError(APIError::unauthorized());
    // The last row left the consent ticked and the line above set an error, so both are there for
    // the switch to remove.
    view->setAuthMode(AuthView::AuthMode::login);
    view->setAuthMode(AuthView::AuthMode::registerAccount);
    EXPECT_FALSE(view->consentToggle()->isChecked());
    EXPECT_FALSE(state->signInStatus().error());
    EXPECT_EQ(view->emailField()->text(), QStringLiteral(" a@b.c "));
}

TEST_F(SignInViewTest, ResetNoticeEndsWithTheFirstKeystroke)
{
    const auto account = service.seededAccount();
    type(view->emailField(), account.email);
    view->forgotButton()->click();
    ASSERT_TRUE(FakeService::waitUntil([&] { return state->signInStatus().passwordResetSent(); }));
    EXPECT_FALSE(view->resetNotice()->isHidden());
    const auto reset = service.http().requests("POST", QStringLiteral("/api/auth/forgot-password"));
    // Exactly one request, which also makes first() below valid.
    ASSERT_EQ(reset.size(), 1);
    // The request carries the interface language as a quoted JSON string, so the reset mail can
    // follow it.
    EXPECT_TRUE(reset.first().body.contains("\"en\""));
    // A key event rather than type(): the notice has to end through the path a user's typing
    // takes, and both the state's flag and the visible notice must go.
    QTest::keyClick(view->emailField(), Qt::Key_X);
    EXPECT_FALSE(state->signInStatus().passwordResetSent());
    EXPECT_TRUE(view->resetNotice()->isHidden());
}

TEST_F(SignInViewTest, ASessionTheServiceNoLongerRenewsEndsWithOneSentenceInTheInterfaceLanguage)
{
    const auto account = service.seededAccount();
    run(state->signIn(account.email, account.password));
    ASSERT_TRUE(state->isAuthenticated());
    // Installed only after the sign-in has succeeded. The profile request is refused, and so is
    // the refresh meant to rescue it, which leaves the client no way to keep the session.
    const auto refused
        = [](const RecordedRequest&) { return FakeResponse::json(401, R"({"detail":"Invalid token"})"); };
    service.http().on("GET", QStringLiteral("/api/auth/me")).handle(refused);
    service.http().on("POST", QStringLiteral("/api/auth/refresh")).handle(refused);

    // A burst of refused requests; the refresh fails too.
    auto first = state->loadCurrentUser();
    // Both calls are started before either is run to its end, so their refusals overlap. The exact
    // text checked below would not match if the second failure added a sentence or replaced the
    // first with another.
    auto second = state->loadCurrentUser();
    run(std::move(first));
    run(std::move(second));
    settle();
    EXPECT_FALSE(state->isAuthenticated());
    EXPECT_FALSE(service.http().requests("POST", QStringLiteral("/api/auth/refresh")).isEmpty());
    EXPECT_FALSE(view->errorLine()->isHidden());
    EXPECT_EQ(view->errorLine()->text(), QStringLiteral("Your session ended. Please sign in again."));
    // No new error is reported here; the line already on screen has to change its words with the
    // language.
    language->setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(view->errorLine()->text(), QStringLiteral("Твоя сессия закончилась. Войди снова."));

    // Gone once the user acts on it.
    view->setAuthMode(AuthView::AuthMode::magicLink);
    EXPECT_TRUE(view->errorLine()->isHidden());
}

TEST_F(SignInViewTest, LegalPagesFollowTheInterfaceLanguage)
{
    EXPECT_EQ(view->termsURL().toString(), QStringLiteral("https://velldesk.example/terms"));
    EXPECT_EQ(view->privacyURL().toString(), QStringLiteral("https://velldesk.example/privacy"));
    language->setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(view->languageCode(), QStringLiteral("ru"));
    // English pages have no language part in the path; Russian puts "ru/" before the page name,
    // turning /terms into /ru/terms.
    EXPECT_EQ(view->termsURL().toString(), QStringLiteral("https://velldesk.example/ru/terms"));
    EXPECT_EQ(view->privacyURL().toString(), QStringLiteral("https://velldesk.example/ru/privacy"));
    view->setAuthMode(AuthView::AuthMode::magicLink);
    view->findChild<QPushButton*>(QStringLiteral("auth-privacy-link"))->click();
    // The presenter records the link instead of opening a browser. Comparing the whole list checks
    // that one click opens one page, in the language current at the click.
    EXPECT_EQ(dialogs.links, QList<QUrl> { QUrl(QStringLiteral("https://velldesk.example/ru/privacy")) });
}

// Switching modes, the link-sent panel and an error line leave the logo, the
// tabs and the first field where they are, in both languages (also after a
// switch back) and at the window's default, small-screen and smallest sizes,
// with the application's own style; the tallest mode sits centred where it fits
// and in view on a small screen.
TEST_F(SignInViewTest, TheHeaderKeepsItsPlaceInEveryMode)
{
    // The style sheet and palette belong to the whole application, so they are saved before the
    // appearance is applied and put back at the end, keeping other tests' widgets as they were.
    const QString sheet = qApp->styleSheet();
    const QPalette palette = QApplication::palette();
    AppearanceController appearance(*appSettings);
    appearance.apply();
    type(view->emailField(), QStringLiteral("someone.with.a.long.address@example.com"));
    auto* logo = view->findChild<QLabel*>(QStringLiteral("auth-app-icon"));
    auto* scroll = view->findChild<QScrollArea*>(QStringLiteral("auth-scroll"));
    ASSERT_TRUE(logo && scroll);
    // Vertical positions are measured in the scrolled content, so the scroll position does not
    // affect them; bottom is the lower edge of the submit button.
    struct Place {
        int logo, tabs, email, bottom;
        // The logo's centre across the view (a scroll bar showing must not
        // move the column sideways).
        int logoCentre;
    };
    // Measures after settling, because a mode or language change may leave layout work pending and
    // give old coordinates. The logo's centre is mapped to the view instead of the content, since
    // that is where a sideways shift would show.
    const auto place = [&] {
        settle();
        const auto top = [&](const QWidget* widget) { return widget->mapTo(scroll->widget(), QPoint()).y(); };
        return Place { top(logo), top(view->tabBar()), top(view->emailField()),
            top(view->submitButton()) + view->submitButton()->height(),
            logo->mapTo(view.get(), logo->rect().center()).x() };
    };
    using Mode = AuthView::AuthMode;
    for (const QSize size : { QSize(1200, 800), QSize(1008, 640), QSize(1000, 600) }) {
        view->resize(size);
        for (const SupportedLanguage lang :
            { SupportedLanguage::english, SupportedLanguage::russian, SupportedLanguage::english }) {
            language->setLanguage(lang);
            const std::string where
                = std::to_string(size.height()) + (lang == SupportedLanguage::russian ? " ru" : " en");
            // Login mode is the reference for this size and language: every later measurement is
            // compared with it, and the search for the tallest mode starts from it.
            view->setAuthMode(Mode::login);
            const Place login = place();
            Place tallest = login;
            // Compares one measurement with the login mode and remembers the lowest button seen.
            // With passing set, the state must still leave the header in place but does not count
            // as a mode that the column is centred for.
            const auto expectKept = [&](const Place& now, const char* what, bool passing = false) {
                EXPECT_EQ(now.logo, login.logo) << what << " at " << where;
                EXPECT_EQ(now.tabs, login.tabs) << what << " at " << where;
                EXPECT_NEAR(now.logoCentre, view->width() / 2.0, 1) << what << " at " << where;
                if (!passing && now.bottom > tallest.bottom)
                    tallest = now;
            };
            // Starting from login, this order enters registration twice and also returns to login,
            // so a position that depends on the mode before would show up.
            for (const Mode mode : { Mode::registerAccount, Mode::magicLink, Mode::login, Mode::registerAccount }) {
                view->setAuthMode(mode);
                const Place now = place();
                expectKept(now, qPrintable(AuthView::rawValue(mode)));
                EXPECT_EQ(now.email, login.email) << qPrintable(AuthView::rawValue(mode)) << " at " << where;
            }
            view->setAuthMode(Mode::magicLink);
            // Sets the flag on the state directly, so the panel appears without a request.
            state->signInStatus().setMagicLinkSent(true);
            ASSERT_FALSE(view->linkSentPanel()->isHidden());
            expectKept(place(), "the link-sent panel");
            view->setAuthMode(Mode::login);
            state->reportAuthError(APIError::unauthorized());
            ASSERT_FALSE(view->errorLine()->isHidden());
            expectKept(place(), "an error", true);
            // The error would otherwise stay on screen and change the measurements of the next
            // language.
            state->signInStatus().clearError();
            // Centred: as much room above the logo as below the tallest
            // mode's button, or none above where the column is taller.
            const QMargins margins = scroll->widget()->layout()->contentsMargins();
            // Both values are spare room once the margins are taken off. For example, with a
            // viewport 640 high, margins of 20, the logo at 50 and the lowest button edge at 590,
            // above is 30 and below is 640 - 20 - 590 = 30.
            const int above = login.logo - margins.top();
            const int below = scroll->viewport()->height() - margins.bottom() - tallest.bottom;
            // One pixel of difference is allowed because an odd remainder cannot be split evenly.
            // With no room above, the column must fill the viewport or run past it, so spare room
            // below would mean it was pushed up for nothing.
            if (above > 0)
                EXPECT_NEAR(above, below, 1) << where;
            else
                EXPECT_LT(below, 1) << where;
            // Down to what a small screen leaves, every mode's button is in
            // view; only the smallest window scrolls.
            if (size.height() > 600) {
                EXPECT_GE(below, 0) << "the tallest mode's button is out of view at " << where;
            }
        }
    }
    qApp->setStyleSheet(sheet);
    QApplication::setPalette(palette);
}

TEST_F(SignInViewTest, MagicLinkPanelAndSendAgain)
{
    view->setAuthMode(AuthView::AuthMode::magicLink);
    type(view->emailField(), QStringLiteral("new@example.com"));
    // The address is valid, so the missing consent is the only thing in the way.
    EXPECT_FALSE(view->canSubmit()) << "consent first";
    view->consentToggle()->setChecked(true);
    view->submitButton()->click();
    ASSERT_TRUE(FakeService::waitUntil([&] { return state->signInStatus().magicLinkSent(); }));
    EXPECT_FALSE(view->linkSentPanel()->isHidden());
    EXPECT_FALSE(view->submitButton()->isEnabled());
    // Going back to the form needs no reply, so it is checked at once without waiting: the panel
    // is gone, the consent is still ticked and the submit button can be pressed again.
    view->findChild<QPushButton*>(QStringLiteral("auth-send-again-button"))->click();
    EXPECT_TRUE(view->linkSentPanel()->isHidden());
    EXPECT_TRUE(view->consentToggle()->isChecked());
    EXPECT_TRUE(view->submitButton()->isEnabled());
}

} // namespace vell::test
