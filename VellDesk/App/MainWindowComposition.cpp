/*
 * Assembles what the main window shows. The constructor checks the parts and registers a builder
 * for each section page made here; makeContentView then hands that registry, the dialogs and the
 * parts to a new root view. The builders run later, when a page is wanted, and the view works with
 * pointers into this object, so the composition and its parts must outlive the view and its pages.
 */
#include "App/MainWindowComposition.h"

#include "Agent/DesktopAgentRunner.h"
#include "App/BrainPage.h"
#include "App/InboxPage.h"
#include "Backup/PendingRecordingNotifier.h"
#include "Brain/ReviewView.h"
#include "BuildInfo.h"
#include "Core/AppState.h"
#include "Dictation/Engine/DictationManager.h"
#include "Dictation/Pages/DictationDictionaryView.h"
#include "Dictation/Pages/DictationHistoryView.h"
#include "Dictation/Pages/DictationMessageBoxPresenter.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/RequiredService.h"
#include "Library/LibraryViewModel.h"
#include "Library/SearchView.h"
#include "MainWindow/MainWindowDialogPresenter.h"
#include "Platform/AtspiDesktopActuator.h"
#include "Platform/X11DesktopSession.h"
#include "Recording/RecordingDialogPresenter.h"

#include <QFile>
#include <QSysInfo>

namespace vell {

// The first usable PRETTY_HOSTNAME line wins, and the result is never empty: a missing file, a
// missing line or an empty value falls through to the host name, and an empty host name to a fixed
// text.
QString desktopAgentDeviceName()
{
    // The pretty host name that hostnamed keeps, else the host name.
    QFile machineInfo(QStringLiteral("/etc/machine-info"));
    if (machineInfo.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : machineInfo.readAll().split('\n')) {
            if (!line.startsWith("PRETTY_HOSTNAME="))
                continue;
            // 16 is the length of "PRETTY_HOSTNAME=", so what is left is the value alone.
            QString value = QString::fromUtf8(line.mid(16)).trimmed();
            // Takes off one pair of quotes: "Desk" with its quotes has 6 characters and keeps the
            // 4 inside. The size check stops a lone quote from counting as both the opening and
            // the closing one.
            if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
                value = value.mid(1, value.size() - 2);
            if (!value.isEmpty())
                return value;
        }
    }
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("VellDesk Linux") : host;
}

namespace {
// Takes and returns the parts by value so that the check can run in the initializer of the first
// member, before anything else is built. makeDesktopAgent is left out because the constructor
// fills it in.
MainWindowComposition::Parts requiredParts(MainWindowComposition::Parts parts)
{
    requireService(parts.appState, "MainWindowComposition", "appState");
    requireService(parts.language, "MainWindowComposition", "language");
    requireService(parts.events, "MainWindowComposition", "events");
    requireService(parts.appSettings, "MainWindowComposition", "appSettings");
    requireService(parts.history, "MainWindowComposition", "history");
    requireService(parts.dictionary, "MainWindowComposition", "dictionary");
    requireService(parts.clipboard, "MainWindowComposition", "clipboard");
    requireService(parts.backups, "MainWindowComposition", "backups");
    return parts;
}
} // namespace

MainWindowComposition::MainWindowComposition(Parts parts)
    : m_parts(requiredParts(std::move(parts)))
    , m_presenter(std::make_unique<MainWindowDialogPresenter>())
    , m_panes(std::make_unique<UnavailablePrivacyPaneOpener>())
    , m_recordingPresenter(std::make_unique<RecordingDialogPresenter>())
    , m_historyPresenter(std::make_unique<DictationMessageBoxPresenter>())
{
    // Filled in here so that makeContentView can copy it without asking whether it is set.
    if (!m_parts.makeDesktopAgent) {
        m_parts.makeDesktopAgent = [] {
            // The actuator and its X session are behind a second function, which the runner is
            // given to call. Registering the factory opens no session.
            return std::make_unique<DesktopAgentRunner>(desktopAgentDeviceName(), std::chrono::seconds(5),
                [] { return AtspiDesktopActuator::create(std::make_shared<X11DesktopSession>()); });
        };
    }
    // The pages of the sections (MainWindow/SidebarSection.cpp lists them),
    // one builder each; the composition root adds the settings page.
    m_pages.setSectionPage(
        SectionPageKind::inbox,
        [backups = m_parts.backups](const SectionPageRequest& r, QWidget* p) { return makeInboxPage(r, *backups, p); },
        updateInboxPage);
    // Registered with a builder alone; of the pages plugged in here, the inbox is the one that
    // also brings an update function.
    m_pages.setSectionPage(SectionPageKind::brain, makeBrainPage);
    m_pages.setSectionPage(
        SectionPageKind::review, [](const SectionPageRequest& r, QWidget* p) { return new ReviewView(r.client, p); });
    m_pages.setSectionPage(SectionPageKind::search, [](const SectionPageRequest& request, QWidget* parent) {
        auto* page = new SearchView(request.client, request.events, parent);
        if (MainWindowPageEvents* events = request.pageEvents)
            QObject::connect(
                page, &SearchView::openRecordingRequested, events, &MainWindowPageEvents::openRecordingRequested);
        return page;
    });
    if (m_parts.history && m_parts.clipboard) {
        // Reads the parts and the presenter through `this` when the page is made, not now.
        m_pages.setSectionPage(
            SectionPageKind::history, [this](const SectionPageRequest& request, QWidget* parent) -> QWidget* {
                return new DictationHistoryView(*m_parts.history, *request.language, *m_parts.clipboard,
                    *m_historyPresenter, Clock::system(), {}, parent);
            });
    }
    if (m_parts.dictionary) {
        m_pages.setSectionPage(
            SectionPageKind::dictionary, [this](const SectionPageRequest&, QWidget* parent) -> QWidget* {
                return new DictationDictionaryView(*m_parts.dictionary, parent);
            });
    }
}

// Defined here because the header only declares the classes its unique pointers hold, and deleting
// them needs the full types.
MainWindowComposition::~MainWindowComposition() = default;

ContentView* MainWindowComposition::makeContentView(QWidget* parent)
{
    ContentView::Services services;
    MainView::Services& main = services.main;
    main.appState = m_parts.appState;
    main.language = m_parts.language;
    main.events = m_parts.events;
    main.notifier = &PendingRecordingNotifier::shared();
    main.pages = &m_pages;
    main.presenter = m_presenter.get();
    main.panes = m_panes.get();
    main.recordingPresenter = m_recordingPresenter.get();
    main.appSettings = m_parts.appSettings;
    main.clock = &Clock::system();
    main.makeDesktopAgent = m_parts.makeDesktopAgent;
    // Copies the two pointers instead of referring to `main`, which is part of a local object that
    // is moved away below. main.clock must therefore be set before this line.
    main.makeLibrary = [clock = main.clock, backups = m_parts.backups] {
        return std::make_unique<LibraryViewModel>(*clock, *backups);
    };
    // This recorder hands every stopped recording to the background sync.
    main.isServerComplete = [] { return false; };
    services.website = QUrl(QString::fromLatin1(build::kWebsiteURL));
    // The alert of a failed dictation, over every screen.
    auto* dictation = qobject_cast<DictationManager*>(m_parts.appState->dictationManager());
    // The cast gives null when the app state has no dictation manager or one of another type. The
    // view then gets neither the manager nor the error reader, and nothing is connected below.
    if (dictation) {
        services.dictation = dictation;
        // Asks the manager at each call, so the alert gets the current error and not the one from
        // the time the view was made.
        services.dictationError = [dictation] { return dictation->error(); };
    }
    auto* view = new ContentView(std::move(services), parent);
    // Closing the alert clears the error at its source; otherwise the reader above would go on
    // returning it.
    if (dictation)
        QObject::connect(view, &ContentView::dictationAlertClosed, dictation, &DictationManager::clearError);
    return view;
}

} // namespace vell
