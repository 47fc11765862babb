/*
 * Gives the main window its recording detail page and its permission banner. The detail page is
 * registered as a pair: one function makes the view and connects its signals, the other turns the
 * shown view to another recording. Both end by offering a pending title edit, which is tried at
 * once or, while the recording is still loading, at each state change of the view model. A
 * property on the page keeps it to one such wait at a time.
 */
#include "App/MainWindowPageBuilders.h"

#include "Foundation/RequiredService.h"
#include "Library/RecordingDetailView.h"
#include "Library/RecordingDetailViewModel.h"
#include "Onboarding/PermissionBanner.h"

#include <QPointer>
#include <QVariant>

namespace vell {

namespace {

// Set while a page waits for its recording to open the requested title editor.
constexpr const char* kWaitsForTitleEdit = "velldeskWaitsForTitleEdit";

// Order counts, and so does length: a renamed, moved, added or removed folder makes the lists
// differ. The other fields of a folder are not compared.
bool sameFolders(const std::vector<Folder>& a, const std::vector<Folder>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](const Folder& x, const Folder& y) { return x.id == y.id && x.name == y.name; });
}

// Opens the title editor the main window asks for, once the page shows its
// recording (the draft starts from the shown title), and clears the request.
void offerTitleEdit(RecordingDetailView* page, const RecordingDetailPageRequest& request)
{
    // Without page events nobody could be told that the request was used. A page already waiting
    // returns here too, or each update during a load would add another connection.
    if (!request.pendingTitleEditId || !request.pageEvents || page->property(kWaitsForTitleEdit).toBool())
        return;
    const std::optional<QString> pending = request.pendingTitleEditId();
    // A request for another recording stays pending for the page that shows it.
    if (!pending || *pending != page->recordingId())
        return;
    // Answers whether the waiting is over, not whether the editor opened: once the recording is
    // there it returns true even if the page turns the request down.
    auto tryNow
        = [page, get = request.pendingTitleEditId, events = QPointer<MainWindowPageEvents>(request.pageEvents)] {
              if (!page->viewModel().recordingDetail())
                  return false;
              // The request is read again, since it may have changed or been withdrawn during the
              // wait. It is reported as consumed only when the page accepts it.
              if (page->requestTitleEdit(get()) && events)
                  Q_EMIT events->pendingTitleEditConsumed();
              return true;
          };
    if (tryNow())
        return;
    page->setProperty(kWaitsForTitleEdit, true);
    // The handler has to disconnect itself, but its handle exists only once connect has returned.
    // The shared pointer is captured empty and filled in afterwards.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        &page->viewModel(), &RecordingDetailViewModel::stateChanged, page, [page, tryNow, connection] {
            if (!tryNow())
                return;
            // Cleared so that a later request on this page can wait again.
            page->setProperty(kWaitsForTitleEdit, false);
            // Without this, every later state change would try the title edit again.
            QObject::disconnect(*connection);
        });
}

} // namespace

void plugRecordingDetailPage(MainWindowPages& pages, RecordingDetailPageParts parts)
{
    // Checked when the page is plugged in, so a missing part shows at start-up and not when the
    // first recording is opened.
    requireService(parts.backups, "RecordingDetailPage", "backups");
    auto build = [parts](const RecordingDetailPageRequest& request, QWidget* parent) -> QWidget* {
        const auto mode = request.mode == RecordingDetailPageRequest::Mode::trash ? RecordingDetailView::Mode::trash
                                                                                  : RecordingDetailView::Mode::active;
        RecordingDetailView::Environment environment { *request.client, *request.language, *parts.presenter,
            *parts.recordingPresenter, *parts.clock, *parts.notifier, *parts.backups };
        auto* page = new RecordingDetailView(
            request.recordingId, mode, request.folders, environment, request.initialDetail, nullptr, parent);
        // Connected once, at the making. The update function reuses the view and must not connect
        // again, or each change would be reported twice.
        if (MainWindowPageEvents* events = request.pageEvents) {
            QObject::connect(page, &RecordingDetailView::deleted, events, &MainWindowPageEvents::recordingDeleted);
            QObject::connect(page, &RecordingDetailView::restored, events, &MainWindowPageEvents::recordingRestored);
            QObject::connect(
                page, &RecordingDetailView::movedToFolder, events, &MainWindowPageEvents::recordingMovedToFolder);
            QObject::connect(page, &RecordingDetailView::renamed, events, &MainWindowPageEvents::recordingRenamed);
            QObject::connect(page, &RecordingDetailView::actionNotice, events, &MainWindowPageEvents::actionNotice);
            QObject::connect(
                page, &RecordingDetailView::recordingFetched, events, &MainWindowPageEvents::recordingFetched);
        }
        offerTitleEdit(page, request);
        return page;
    };
    auto update = [](QWidget* shown, const RecordingDetailPageRequest& request) {
        auto* page = qobject_cast<RecordingDetailView*>(shown);
        if (!page)
            return;
        // Comes before the title edit is offered, which compares the request with the recording
        // the page shows.
        page->showRecording(request.recordingId,
            request.mode == RecordingDetailPageRequest::Mode::trash ? RecordingDetailView::Mode::trash
                                                                    : RecordingDetailView::Mode::active,
            request.initialDetail);
        // An unchanged list is not set again, so switching recordings alone does not touch the
        // page's folders.
        if (!sameFolders(page->folders(), request.folders))
            page->setFolders(request.folders);
        offerTitleEdit(page, request);
    };
    pages.setRecordingDetailPage(std::move(build), std::move(update));
}

// The builder keeps a reference to the permission probe, which must outlive the builder and its
// banners.
MainWindowPages::BannerBuilder permissionBannerBuilder(LanguageManager& language, PermissionProbe& permissions)
{
    return
        [&language, &permissions](MissingPermission kind, MainWindowPageEvents& events, QWidget* parent) -> QWidget* {
            const auto bannerKind = kind == MissingPermission::microphone ? PermissionBanner::Kind::microphone
                                                                          : PermissionBanner::Kind::accessibility;
            auto* banner = new PermissionBanner(bannerKind, permissions, parent);
            // The handler adds the main window's own kind to the signal, so the receiver knows
            // which permission was meant.
            QObject::connect(banner, &PermissionBanner::actionRequested, &events,
                [events = &events, kind] { Q_EMIT events->permissionActionRequested(kind); });
            QObject::connect(banner, &PermissionBanner::dismissed, &events,
                [events = &events, kind] { Q_EMIT events->permissionBannerDismissed(kind); });
            return banner;
        };
}

} // namespace vell
