/*
 * Creates and refreshes the main window's pages through functions registered from outside, so the
 * window needs no knowledge of the concrete page classes. A page without a builder becomes a
 * placeholder, and an update without an updater does nothing.
 */
#include "MainWindow/MainWindowPages.h"

#include "MainWindow/MainWindowText.h"
#include "MainWindow/MainWindowTr.h"
#include "UI/EmptyStateView.h"

namespace vell {

namespace {

// The place of a page this build has no builder for.
QWidget* unavailablePage(const QString& objectName, QWidget* parent)
{
    auto* page = new EmptyStateView(MainWindowTr::tr("Not Available Yet"), QStringLiteral("info.circle"),
        MainWindowTr::tr("This page is not part of this build."), parent);
    page->setObjectName(objectName);
    return page;
}

} // namespace

QString RecordingDetailPageRequest::identity() const
{
    // The mode is part of the identity, so recording 42 gives "trash-42" in the trash and
    // "active-42" elsewhere, and the two never compare equal.
    return (mode == Mode::trash ? QStringLiteral("trash-") : QStringLiteral("active-")) + recordingId;
}

void MainWindowPages::setSectionPage(SectionPageKind kind, SectionBuilder build, SectionUpdater update)
{
    // Registering a kind again replaces its builder and its updater together.
    m_sections[kind] = Section { std::move(build), std::move(update) };
}

QWidget* MainWindowPages::makeSectionPage(const SectionPageRequest& request, QWidget* parent) const
{
    auto found = m_sections.find(request.kind);
    // A kind registered with an empty builder is treated like one that was never registered.
    if (found == m_sections.end() || !found->second.build)
        return unavailablePage(QStringLiteral("main-page-unavailable"), parent);
    return found->second.build(request, parent);
}

void MainWindowPages::updateSectionPage(QWidget* page, const SectionPageRequest& request) const
{
    auto found = m_sections.find(request.kind);
    if (found != m_sections.end() && found->second.update)
        found->second.update(page, request);
}

QWidget* MainWindowPages::makeRecordingDetailPage(const RecordingDetailPageRequest& request, QWidget* parent) const
{
    if (!m_detail)
        return unavailablePage(QStringLiteral("main-page-unavailable"), parent);
    return m_detail(request, parent);
}

void MainWindowPages::updateRecordingDetailPage(QWidget* page, const RecordingDetailPageRequest& request) const
{
    // Without a builder the page is the placeholder, which the updater must not be given.
    if (m_detail && m_detailUpdate)
        m_detailUpdate(page, request);
}

QWidget* MainWindowPages::makeOnboardingPage(OnboardingPagePhase phase, QWidget* parent) const
{
    if (!m_onboarding)
        return unavailablePage(QStringLiteral("onboarding-unavailable"), parent);
    return m_onboarding(phase, parent);
}

QWidget* MainWindowPages::makePermissionBanner(
    MissingPermission kind, MainWindowPageEvents& events, QWidget* parent) const
{
    // Unlike the pages, a banner has no placeholder: the caller has to expect null and show
    // nothing.
    if (!m_banner)
        return nullptr;
    return m_banner(kind, events, parent);
}

} // namespace vell

#include "moc_MainWindowPages.cpp"
