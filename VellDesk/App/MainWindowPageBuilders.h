#pragma once

#include "MainWindow/MainWindowPages.h"

#include <memory>

namespace vell {

class Clock;
class LanguageManager;
class PendingRecordingNotifier;
class PermissionProbe;
class RecordingBackups;
class RecordingDetailPresenter;
class RecordingViewPresenter;

// What the recording detail page of the detail column works with; every
// part outlives the pages (the presenter is kept by the builder).
struct RecordingDetailPageParts {
    std::shared_ptr<RecordingDetailPresenter> presenter;
    RecordingViewPresenter* recordingPresenter = nullptr;
    Clock* clock = nullptr;
    PendingRecordingNotifier* notifier = nullptr;
    const RecordingBackups* backups = nullptr;
};

// Plugs the library's recording detail page into the detail column: the
// page's changes go to the request's page events, and the main window's
// title-edit request opens its editor once the recording is shown.
void plugRecordingDetailPage(MainWindowPages& pages, RecordingDetailPageParts parts);

// The onboarding's permission banner for the window root, reading `permissions`.
MainWindowPages::BannerBuilder permissionBannerBuilder(LanguageManager& language, PermissionProbe& permissions);

} // namespace vell
