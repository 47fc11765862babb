/*
 * Builds the inbox screen and connects it to the main window. A request becomes the view's inputs,
 * once at the making and again at each update, while the services given at the making hold
 * factories that the view calls later to open a recording page or a chat. Signals of the view and
 * of its recording pages go on to the request's page events. The language and the backups are held
 * by reference, so both must outlive the view.
 */
#include "App/InboxPage.h"

#include "Backup/PendingRecordingNotifier.h"
#include "Companion/CompanionView.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/RequiredService.h"
#include "Foundation/Text/LanguageManager.h"
#include "Inbox/InboxDialogPresenter.h"
#include "Inbox/InboxText.h"
#include "Inbox/InboxView.h"
#include "Library/RecordingDetailDialogPresenter.h"
#include "Library/RecordingDetailView.h"
#include "Library/RecordingDetailViewModel.h"
#include "MainWindow/MainWindowPages.h"
#include "Recording/RecordingDialogPresenter.h"
#include "Recording/RecordingViewText.h"

#include <QLocale>
#include <QPointer>
#include <memory>

namespace vell {

namespace {

// The dialogs the page's screens ask through, alive as long as the page.
struct InboxPageDialogs {
    InboxDialogPresenter inbox;
    RecordingDetailDialogPresenter detail;
    RecordingDialogPresenter recording;
};

// Only these values can change after the making. The client and the page events are not among
// them, so an update carrying others leaves the shown page with its first ones.
InboxView::Inputs inputsOf(const SectionPageRequest& request)
{
    InboxView::Inputs inputs;
    inputs.recordings = request.recordings;
    inputs.folders = request.folders;
    inputs.initialSourceKind = request.initialSourceKind;
    inputs.folderId = request.folderId;
    inputs.pendingDetail = request.pendingDetail;
    return inputs;
}

} // namespace

QWidget* makeInboxPage(const SectionPageRequest& request, const RecordingBackups& backups, QWidget* parent)
{
    // Checked before the next line dereferences it: a missing language ends the process with its
    // name.
    requireService(request.language, "InboxPage", "language");
    LanguageManager& language = *request.language;
    APIClient* client = request.client;
    // Shared, because the view's services and the recording page factory both hold it. The raw
    // presenter pointer below points into this object and is good only while one of them lives.
    auto dialogs = std::make_shared<InboxPageDialogs>();
    InboxView::Services services;
    services.client = client;
    services.presenter = &dialogs->inbox;
    services.keepAlive = dialogs;
    // The factory runs long after this function returns, when the events object may be gone. The
    // guarded pointer then reads as null.
    const QPointer<MainWindowPageEvents> pageEvents = request.pageEvents;
    services.makeRecordingPage
        = [client, dialogs, &language, &backups, pageEvents](const QString& recordingId,
              const std::vector<Folder>& folders, InboxRecordingPageEvents& events, QWidget* pageParent) -> QWidget* {
        RecordingDetailView::Environment environment { *client, language, dialogs->detail, dialogs->recording,
            Clock::system(), PendingRecordingNotifier::shared(), backups };
        auto* view = new RecordingDetailView(
            recordingId, RecordingDetailView::Mode::active, folders, environment, std::nullopt, nullptr, pageParent);
        QObject::connect(view, &RecordingDetailView::deleted, &events, &InboxRecordingPageEvents::deleted);
        QObject::connect(view, &RecordingDetailView::restored, &events, &InboxRecordingPageEvents::restored);
        QObject::connect(view, &RecordingDetailView::movedToFolder, &events, &InboxRecordingPageEvents::movedToFolder);
        QObject::connect(view, &RecordingDetailView::renamed, &events, &InboxRecordingPageEvents::renamed);
        // A fetched recording is told twice: here to the inbox, and below to the main window when
        // it has page events.
        QObject::connect(view, &RecordingDetailView::recordingFetched, &events, &InboxRecordingPageEvents::fetched);
        if (pageEvents) {
            QObject::connect(
                view, &RecordingDetailView::actionNotice, pageEvents.data(), &MainWindowPageEvents::actionNotice);
            QObject::connect(view, &RecordingDetailView::recordingFetched, pageEvents.data(),
                &MainWindowPageEvents::recordingFetched);
        }
        return view;
    };
    services.updateRecordingPage = [](QWidget* page, const std::vector<Folder>& folders) {
        // The page arrives as a plain widget, and one of another type is passed over.
        if (auto* view = qobject_cast<RecordingDetailView*>(page))
            view->setFolders(folders);
    };
    services.makeChatPage = [client, &language](const QString& chatId, const std::vector<Recording>& recordings,
                                QWidget* pageParent) -> QWidget* {
        auto* chat = new CompanionView(client, recordings, chatId, false, {}, {}, pageParent);
        // "en" or "ru" for an explicit choice, else the system's locale; the
        // panel goes by that alone, so a switch of the choice is handed on.
        chat->setLocaleIdentifier(recordingview::labelLanguageCode(language));
        // The chat is also the connection's context, so the connection ends with it and the
        // captured pointer is not used afterwards.
        QObject::connect(&language, &LanguageManager::currentChanged, chat,
            [chat, &language] { chat->setLocaleIdentifier(recordingview::labelLanguageCode(language)); });
        // Taken once, from the palette the chat has at its making.
        chat->setCompanionAccentColor(inboxAccentColor(chat->palette()));
        return chat;
    };
    auto* page = new InboxView(inputsOf(request), std::move(services), parent);
    if (MainWindowPageEvents* events = request.pageEvents) {
        QObject::connect(
            page, &InboxView::startRecordingRequested, events, &MainWindowPageEvents::startRecordingRequested);
        QObject::connect(page, &InboxView::pendingDetailConsumed, events, &MainWindowPageEvents::pendingDetailConsumed);
        QObject::connect(page, &InboxView::libraryChanged, events, &MainWindowPageEvents::libraryChanged);
    }
    return page;
}

void updateInboxPage(QWidget* page, const SectionPageRequest& request)
{
    // A widget that is not an inbox is left alone, so a caller need not check what is shown.
    if (auto* inbox = qobject_cast<InboxView*>(page))
        inbox->setInputs(inputsOf(request));
}

} // namespace vell
