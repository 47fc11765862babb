#pragma once

#include "Agent/DesktopAgentRunner.h"
#include "Agent/DeterministicDesktopActuator.h"
#include "Backup/PendingRecordingNotifier.h"
#include "Backup/RecordingBackupManifest.h"
#include "Core/AppEvents.h"
#include "Core/Detached.h"
#include "Library/LibraryViewModel.h"
#include "MainWindow/ContentView.h"
#include "MainWindow/MainWindowFakes.h"
#include "MainWindow/MainWindowMotion.h"
#include "MainWindow/MainWindowPages.h"
#include "Shell/ShellFixture.h"
#include "support/FakeService.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QWidget>

namespace vell::test {

// A main window over the real client on the fake service, with fake pages
// that keep the requests they were built and updated with.
class MainWindowFixture : public ShellFixture {
protected:
    FakeService service;
    AppEvents events;
    PendingRecordingNotifier notifier;
    MainWindowPages pages;
    FakeMainWindowPresenter dialogs;
    FakePanes panes;
    FakeRecordingPresenter recordingDialogs;
    bool serverComplete = false;
    std::vector<SectionPageRequest> sectionRequests;
    std::vector<RecordingDetailPageRequest> detailRequests;
    std::optional<QString> dictationError;
    std::unique_ptr<ContentView> root;

    void SetUp() override
    {
        ShellFixture::SetUp();
        // End states at once; the motion tests turn the transitions on.
        mainwindowmotion::setDurationScale(0);
        variables[QStringLiteral("VELL_API_BASE_URL")] = service.baseUrl().toString();
        recordingsReply("[]");
        service.on("GET", "/api/folders").reply(200, "[]");
        for (SectionPageKind kind :
            { SectionPageKind::inbox, SectionPageKind::brain, SectionPageKind::review, SectionPageKind::search,
                SectionPageKind::history, SectionPageKind::dictionary, SectionPageKind::settings }) {
            pages.setSectionPage(
                kind,
                [this](const SectionPageRequest& request, QWidget* parent) {
                    sectionRequests.push_back(request);
                    auto* page = new QLabel(parent);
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

    void TearDown() override
    {
        root.reset();
        settle();
    }

    // Taps the way the real banner's builder reports them.
    struct FakeBanner final : QWidget {
        FakeBanner(MissingPermission shown, MainWindowPageEvents& pageEvents, QWidget* parent)
            : QWidget(parent)
            , kind(shown)
            , events(&pageEvents)
        {
        }
        void onPrimary() { Q_EMIT events->permissionActionRequested(kind); }
        void onDismiss() { Q_EMIT events->permissionBannerDismissed(kind); }
        MissingPermission kind;
        MainWindowPageEvents* events;
    };

    void recordingsReply(const QByteArray& active, const QByteArray& trashed = "[]")
    {
        service.on("GET", "/api/recordings").handle([active, trashed](const RecordedRequest& request) {
            const bool trash = request.rawQuery().contains("trashed=true");
            return FakeResponse::json(200, trash ? trashed : active);
        });
    }

    ContentView& makeRoot()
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
        QObject::connect(root.get(), &ContentView::dictationAlertClosed, [this] { dictationError.reset(); });
        root->resize(1300, 800);
        root->show();
        return *root;
    }

    // Signed in with both onboarding phases done; the main window is shown.
    MainView& mainView()
    {
        variables[QStringLiteral("VELL_SKIP_ONBOARDING")] = QStringLiteral("1");
        signedIn();
        makeRoot();
        MainView* view = root->mainView();
        EXPECT_NE(view, nullptr);
        waitForNetwork();
        return *view;
    }

    // Lets the client's requests reach the fake service and come back.
    void waitForNetwork(int ms = 150)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        settle();
    }

    bool waitFor(const std::function<bool()>& predicate) { return FakeService::waitUntil(predicate, 5000); }
};

} // namespace vell::test
