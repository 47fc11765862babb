/*
 * Puts a whole ContentView together from fakes, with a scripted HTTP service behind the client.
 * SetUp scripts an empty library and registers page builders that log their requests, makeRoot
 * hands out pointers to the fixture's members and shows the window, and mainView signs in first
 * and goes on to the main screen. Because the window keeps pointers and callbacks into the
 * fixture, it has to be destroyed before the members are. Waiting is done in real time by running
 * the event loop, apart from the hand-driven clock.
 */
#include "MainWindow/MainWindowFixture.h"

#include "Agent/DesktopAgentRunner.h"
#include "Agent/DeterministicDesktopActuator.h"
#include "Backup/RecordingBackupManifest.h"
#include "Library/LibraryViewModel.h"
#include "MainWindow/ContentView.h"
#include "MainWindow/MainWindowMotion.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>

namespace vell::test {

MainWindowFixture::MainWindowFixture() = default;
MainWindowFixture::~MainWindowFixture() = default;

void MainWindowFixture::SetUp()
{
    ShellFixture::SetUp();
    // End states at once; the motion tests turn the transitions on.
    mainwindowmotion::setDurationScale(0);
    // Set before a test body can call make() or signedIn(), so that the client is created with the
    // fake service's address.
    variables[QStringLiteral("VELL_API_BASE_URL")] = service.baseUrl().toString();
    // An empty library is the default; a test that needs recordings scripts its own replies after
    // this.
    recordingsReply("[]");
    service.on("GET", "/api/folders").reply(200, "[]");
    for (SectionPageKind kind :
        { SectionPageKind::inbox, SectionPageKind::brain, SectionPageKind::review, SectionPageKind::search,
            SectionPageKind::history, SectionPageKind::dictionary, SectionPageKind::settings }) {
        // The first function builds a page, the second updates one already built. Both append to
        // the same list, so it holds builds and updates in the order they came.
        pages.setSectionPage(
            kind,
            [this](const SectionPageRequest& request, QWidget* parent) {
                sectionRequests.push_back(request);
                auto* page = new QLabel(parent);
                // The name carries the enum's number: a page of the kind with value 2 is found as
                // "fake-page-2".
                page->setObjectName(QStringLiteral("fake-page-%1").arg(int(request.kind)));
                return page;
            },
            [this](QWidget*, const SectionPageRequest& request) { sectionRequests.push_back(request); });
    }
    pages.setRecordingDetailPage(
        [this](const RecordingDetailPageRequest& request, QWidget* parent) {
            detailRequests.push_back(request);
            auto* page = new QLabel(parent);
            page->setObjectName(QStringLiteral("fake-detail-") + request.identity());
            return page;
        },
        [this](QWidget* page, const RecordingDetailPageRequest& request) {
            detailRequests.push_back(request);
            // Renamed on update, since the widget is reused: the name tells which recording the
            // page shows now, not the one it was built for.
            page->setObjectName(QStringLiteral("fake-detail-") + request.identity());
        });
    pages.setOnboardingPage([](OnboardingPagePhase phase, QWidget* parent) {
        auto* page = new QLabel(parent);
        page->setObjectName(phase == OnboardingPagePhase::preAuth ? QStringLiteral("fake-onboarding-pre")
                                                                  : QStringLiteral("fake-onboarding-post"));
        return page;
    });
    pages.setPermissionBanner([](MissingPermission kind, MainWindowPageEvents& pageEvents, QWidget* parent) {
        auto* banner = new FakeBanner(kind, pageEvents, parent);
        banner->setObjectName(kind == MissingPermission::microphone ? QStringLiteral("fake-banner-microphone")
                                                                    : QStringLiteral("fake-banner-accessibility"));
        return banner;
    });
}

// The window goes first, while the services it points to still exist. Settling afterwards lets
// work that its destruction left queued run before the fixture's members go away.
void MainWindowFixture::TearDown()
{
    root.reset();
    settle();
}

MainWindowFixture::FakeBanner::FakeBanner(MissingPermission shown, MainWindowPageEvents& pageEvents, QWidget* parent)
    : QWidget(parent)
    , kind(shown)
    , events(&pageEvents)
{
}

void MainWindowFixture::FakeBanner::onPrimary()
{
    // The banner holds a plain pointer to the events object, which must therefore outlive it. The
    // tap only emits; what happens to the banner is up to whoever listens.
    Q_EMIT events->permissionActionRequested(kind);
}

void MainWindowFixture::FakeBanner::onDismiss()
{
    Q_EMIT events->permissionBannerDismissed(kind);
}

// One route serves both lists, so the handler picks by query on each request: "trashed=true" gets
// the second list, anything else the first. The bytes are captured by value, so the caller's
// arrays need not live on.
void MainWindowFixture::recordingsReply(const QByteArray& active, const QByteArray& trashed)
{
    service.on("GET", "/api/recordings").handle([active, trashed](const RecordedRequest& request) {
        const bool trash = request.rawQuery().contains("trashed=true");
        return FakeResponse::json(200, trash ? trashed : active);
    });
}

// The tests call make() or signedIn() first, because the pointers taken from state, language and
// appSettings are read here once and not looked up again.
ContentView& MainWindowFixture::makeRoot()
{
    ContentView::Services services;
    MainView::Services& main = services.main;
    main.appState = state.get();
    main.language = language.get();
    main.events = &events;
    main.notifier = &notifier;
    main.pages = &pages;
    main.presenter = &dialogs;
    main.panes = &panes;
    main.recordingPresenter = &recordingDialogs;
    main.appSettings = appSettings.get();
    main.clock = &clock;
    main.makeLibrary = [this] {
        return std::make_unique<LibraryViewModel>(
            clock, [] { return std::map<QString, RecordingBackupManifest>(); }, [](APIClient*) {});
    };
    // Read when asked, not copied, so a test can still change serverComplete after the window is
    // made; the completion tests rely on this. The dictation error below works the same way.
    main.isServerComplete = [this] { return serverComplete; };
    main.makeDesktopAgent = [this] {
        return std::make_unique<DesktopAgentRunner>(
            QStringLiteral("test-host"), std::chrono::seconds(5),
            [] {
                return std::make_shared<DeterministicDesktopActuator>(
                    nullptr, QStringList { QStringLiteral("/nonexistent") });
            },
            clock);
    };
    services.website = QUrl(QStringLiteral("https://velldesk.example"));
    services.dictation = &dictation;
    services.dictationError = [this] { return dictationError; };
    root = std::make_unique<ContentView>(std::move(services));
    // Plays the owner of the error: closing the alert clears it, so the next look at
    // dictationError finds none. The connection ends with root, its sender.
    QObject::connect(root.get(), &ContentView::dictationAlertClosed, [this] { dictationError.reset(); });
    root->resize(1300, 800);
    root->show();
    return *root;
}

// The variable has to be set before signing in, as the state decides from it whether onboarding is
// shown. The wait at the end lets the library's first requests be answered, so that a test starts
// from a quiet window.
MainView& MainWindowFixture::mainView()
{
    variables[QStringLiteral("VELL_SKIP_ONBOARDING")] = QStringLiteral("1");
    signedIn();
    makeRoot();
    MainView* view = root->mainView();
    EXPECT_NE(view, nullptr);
    waitForNetwork();
    return *view;
}

// Runs the loop for the full time, as it has no condition to stop on. Use it to give something
// unwanted the chance to happen; for an awaited result, waitFor ends sooner.
void MainWindowFixture::waitForNetwork(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    settle();
}

bool MainWindowFixture::waitFor(const std::function<bool()>& predicate)
{
    return FakeService::waitUntil(predicate, 5000);
}

} // namespace vell::test
