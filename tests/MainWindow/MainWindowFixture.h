#pragma once

#include "Backup/PendingRecordingNotifier.h"
#include "Core/AppEvents.h"
#include "MainWindow/ContentView.h"
#include "MainWindow/MainWindowFakes.h"
#include "MainWindow/MainWindowPages.h"
#include "Shell/ShellFixture.h"
#include "support/FakeService.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vell::test {

// A main window over the real client on the fake service, with fake pages
// that keep the requests they were built and updated with.
class MainWindowFixture : public ShellFixture {
protected:
    // Out of line, as are the fixture's other members: they, and the shell
    // fixture's members they call, compile once, in MainWindowFixture.cpp.
    MainWindowFixture();
    ~MainWindowFixture() override;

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

    void SetUp() override;
    void TearDown() override;

    // Taps the way the real banner's builder reports them.
    struct FakeBanner final : QWidget {
        FakeBanner(MissingPermission shown, MainWindowPageEvents& pageEvents, QWidget* parent);
        void onPrimary();
        void onDismiss();
        MissingPermission kind;
        MainWindowPageEvents* events;
    };

    void recordingsReply(const QByteArray& active, const QByteArray& trashed = "[]");

    ContentView& makeRoot();

    // Signed in with both onboarding phases done; the main window is shown.
    MainView& mainView();

    // Lets the client's requests reach the fake service and come back.
    void waitForNetwork(int ms = 150);

    bool waitFor(const std::function<bool()>& predicate);
};

} // namespace vell::test
