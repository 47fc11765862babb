#pragma once

#include "Core/AppStateTypes.h"
#include "MainWindow/SidebarSection.h"
#include "Models/Folder.h"
#include "Models/InboxRow.h"
#include "Models/Recording.h"
#include "Models/RecordingDetail.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QWidget;

namespace vell {

class APIClient;
class AppEvents;
class LanguageManager;
class AppState;
struct Recording;

// The onboarding pages the window root shows before and after sign-in.
enum class OnboardingPagePhase { preAuth, postAuth };

// What a plugged page tells the window that shows it. The page's builder
// forwards the page's own signals to the window's object, and the window
// connects to that object: a page that outlives its window tells nobody.
class MainWindowPageEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // An inbox page's.
    void startRecordingRequested();
    void pendingDetailConsumed();
    // The page changed the library: the window refreshes its own.
    void libraryChanged();
    // The Brain page's.
    void openSourceRequested(const InboxDetailRef& ref);
    void openInboxRequested();
    void openVellRequested();
    // The search page's.
    void openRecordingRequested(const QString& recordingId);
    // The recording detail page's.
    void recordingDeleted();
    void recordingRestored();
    void recordingMovedToFolder(const std::optional<QString>& folderId);
    void recordingRenamed();
    // The recording as its page has just fetched it: the library's row follows it.
    void recordingFetched(const vell::Recording& recording);
    // A finished action to tell the user of for a moment ("1 recording restored.").
    void actionNotice(const QString& message);
    // The page opened the title editor the main window asked for.
    void pendingTitleEditConsumed();
    // A permission banner's two buttons.
    void permissionActionRequested(MissingPermission kind);
    void permissionBannerDismissed(MissingPermission kind);
};

// What a section page is built from, and where it tells the main window what
// the user did. An inbox page is handed a fresh request whenever its inputs change.
struct SectionPageRequest {
    SectionPageKind kind = SectionPageKind::inbox;
    AppState* appState = nullptr;
    APIClient* client = nullptr;
    LanguageManager* language = nullptr;
    AppEvents* events = nullptr;
    // The inbox page's inputs.
    std::vector<Recording> recordings;
    std::vector<Folder> folders;
    std::optional<InboxSourceKind> initialSourceKind;
    std::optional<QString> folderId;
    std::optional<InboxDetailRef> pendingDetail;
    MainWindowPageEvents* pageEvents = nullptr;
};

// What the recording detail page is built from.
struct RecordingDetailPageRequest {
    enum class Mode { active, trash };
    QString recordingId;
    Mode mode = Mode::active;
    std::vector<Folder> folders;
    // The detail the main window already holds for this recording.
    std::optional<RecordingDetail> initialDetail;
    AppState* appState = nullptr;
    APIClient* client = nullptr;
    LanguageManager* language = nullptr;
    // The title editor to open, as the main window holds it; the page
    // reports opening it as pageEvents' pendingTitleEditConsumed.
    std::function<std::optional<QString>()> pendingTitleEditId;
    MainWindowPageEvents* pageEvents = nullptr;

    // "active-<id>" or "trash-<id>".
    QString identity() const;
};

// The pages other areas build for the main window and its root. Each area
// plugs its page in with one builder; a page without a builder is not part of
// this build, and its place shows an empty state that says so.
class MainWindowPages final {
public:
    using SectionBuilder = std::function<QWidget*(const SectionPageRequest&, QWidget* parent)>;
    // Hands a kept section page the new inputs of a section change.
    using SectionUpdater = std::function<void(QWidget* page, const SectionPageRequest&)>;
    using DetailBuilder = std::function<QWidget*(const RecordingDetailPageRequest&, QWidget* parent)>;
    // Hands the kept detail page the recording to show, the new folders and
    // the main window's title-edit request.
    using DetailUpdater = std::function<void(QWidget* page, const RecordingDetailPageRequest&)>;
    using OnboardingBuilder = std::function<QWidget*(OnboardingPagePhase, QWidget* parent)>;
    // A banner tells `events` of its taps.
    using BannerBuilder = std::function<QWidget*(MissingPermission, MainWindowPageEvents& events, QWidget* parent)>;

    void setSectionPage(SectionPageKind kind, SectionBuilder build, SectionUpdater update = {});
    void setRecordingDetailPage(DetailBuilder build, DetailUpdater update = {})
    {
        m_detail = std::move(build);
        m_detailUpdate = std::move(update);
    }
    void setOnboardingPage(OnboardingBuilder build) { m_onboarding = std::move(build); }
    void setPermissionBanner(BannerBuilder build) { m_banner = std::move(build); }

    bool hasSectionPage(SectionPageKind kind) const { return m_sections.count(kind) != 0; }
    QWidget* makeSectionPage(const SectionPageRequest& request, QWidget* parent) const;
    void updateSectionPage(QWidget* page, const SectionPageRequest& request) const;
    QWidget* makeRecordingDetailPage(const RecordingDetailPageRequest& request, QWidget* parent) const;
    void updateRecordingDetailPage(QWidget* page, const RecordingDetailPageRequest& request) const;
    QWidget* makeOnboardingPage(OnboardingPagePhase phase, QWidget* parent) const;
    QWidget* makePermissionBanner(MissingPermission kind, MainWindowPageEvents& events, QWidget* parent) const;

private:
    struct Section {
        SectionBuilder build;
        SectionUpdater update;
    };
    std::map<SectionPageKind, Section> m_sections;
    DetailBuilder m_detail;
    DetailUpdater m_detailUpdate;
    OnboardingBuilder m_onboarding;
    BannerBuilder m_banner;
};

} // namespace vell
