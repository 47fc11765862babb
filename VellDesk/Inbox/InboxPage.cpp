/*
 * Builds the inbox screen and feeds it new inputs later. A request is split in two: its lists,
 * folder and callbacks become inputs, which can be replaced at any time, while its client and
 * language go into services that are set once, when the page is made. The services carry two
 * factories, by which the inbox view makes a recording page or a chat page when it needs one. The
 * factories and the view share one set of dialogs, held by a shared pointer.
 */
#include "Inbox/InboxPage.h"

#include "Backup/PendingRecordingNotifier.h"
#include "Chat/CompanionView.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Text/LanguageManager.h"
#include "Inbox/InboxDialogPresenter.h"
#include "Inbox/InboxText.h"
#include "Inbox/MacInboxView.h"
#include "Library/MacRecordingDetailView.h"
#include "Library/MacRecordingDetailViewModel.h"
#include "Library/RecordingDetailDialogPresenter.h"
#include "MainWindow/MainWindowPages.h"
#include "Recording/RecordingDialogPresenter.h"
#include "Recording/RecordingViewText.h"

#include <QLocale>
#include <memory>

namespace vell {

namespace {

// The dialogs the page's screens ask through, alive as long as the page.
struct InboxPageDialogs {
    explicit InboxPageDialogs(LanguageManager& language)
        : recording(language)
    {
    }
    InboxDialogPresenter inbox;
    RecordingDetailDialogPresenter detail;
    RecordingDialogPresenter recording;
};

MacInboxView::Inputs inputsOf(const SectionPageRequest& request)
{
    MacInboxView::Inputs inputs;
    inputs.recordings = request.recordings;
    inputs.folders = request.folders;
    inputs.initialSourceKind = request.initialSourceKind;
    inputs.folderId = request.folderId;
    inputs.pendingDetail = request.pendingDetail;
    inputs.onStartRecording = request.onStartRecording;
    inputs.onLibraryChanged = request.onLibraryChanged;
    inputs.onPendingDetailConsumed = request.onPendingDetailConsumed;
    return inputs;
}

} // namespace

QWidget* makeInboxPage(const SectionPageRequest& request, QWidget* parent)
{
    // The page factories below keep this language by reference, so it must outlive the page.
    LanguageManager& language = request.language ? *request.language : LanguageManager::shared();
    APIClient* client = request.client;
    auto dialogs = std::make_shared<InboxPageDialogs>(language);
    MacInboxView::Services services;
    services.client = client;
    services.presenter = &dialogs->inbox;
    // The presenter above is a bare pointer into the dialogs; this share of their ownership keeps
    // it valid for as long as the services live.
    services.keepAlive = dialogs;
    // The factory runs long after this function has returned, so it holds its own share of the
    // dialogs, whose presenters the detail view gets by reference. It dereferences the client,
    // which must not be null by then.
    services.makeRecordingPage
        = [client, dialogs, &language](const QString& recordingId, const std::vector<Folder>& folders,
              MacInboxView::RecordingPageCallbacks callbacks, QWidget* pageParent) -> QWidget* {
        MacRecordingDetailView::Environment environment { *client, language, dialogs->detail, dialogs->recording,
            Clock::system(), PendingRecordingNotifier::shared() };
        auto* view = new MacRecordingDetailView(
            recordingId, MacRecordingDetailView::Mode::active, folders, environment, std::nullopt, nullptr, pageParent);
        QObject::connect(view, &MacRecordingDetailView::deleted, view, callbacks.onDelete);
        QObject::connect(view, &MacRecordingDetailView::restored, view, callbacks.onRestore);
        // The signal names the folder, but the callback takes no argument, so the lambda drops it.
        // It copies that one callback because the callbacks parameter ends with this call.
        QObject::connect(view, &MacRecordingDetailView::movedToFolder, view,
            [onMove = callbacks.onMoveToFolder](const std::optional<QString>&) { onMove(); });
        QObject::connect(view, &MacRecordingDetailView::renamed, view, callbacks.onDidRename);
        return view;
    };
    services.makeChatPage = [client, &language](const QString& chatId, const std::vector<Recording>& recordings,
                                QWidget* pageParent) -> QWidget* {
        auto* chat = new CompanionView(client, recordings, chatId, false, {}, {}, pageParent);
        // "en" or "ru" for an explicit choice, else the system's locale.
        chat->setLocaleIdentifier(recordingview::labelLanguageCode(language));
        chat->setCompanionAccentColor(inboxAccentColor(chat->palette()));
        return chat;
    };
    return new MacInboxView(inputsOf(request), std::move(services), parent);
}

void updateInboxPage(QWidget* page, const SectionPageRequest& request)
{
    // The cast gives null for a page of another kind, which is then left as it is.
    if (auto* inbox = qobject_cast<MacInboxView*>(page))
        inbox->setInputs(inputsOf(request));
}

} // namespace vell
