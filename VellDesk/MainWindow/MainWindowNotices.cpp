/*
 * Decides which notices stand over the main window, for how long and where. The library's error
 * and the import state stay in their models, while the recovery notice is held here. Expiry and
 * dismissal change that state, not the widgets, which follow at the next update. Call layout after
 * update, since it reads the visibility and size hints that update sets.
 */
#include "MainWindow/MainWindowNotices.h"

#include "Design/DesignSystem.h"
#include "Library/LibraryViewModel.h"
#include "MainWindow/ImportViewModel.h"
#include "MainWindow/MainWindowBanners.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

namespace vell {

// An error the library already has counts as seen, so it gets no timer of its own.
MainWindowNotices::MainWindowNotices(
    QWidget& window, LibraryViewModel& library, ImportViewModel& import, LanguageManager& language, Clock& clock)
    : QObject(&window)
    , m_window(window)
    , m_library(library)
    , m_import(import)
    , m_language(language)
    , m_clock(clock)
    , m_lastLibraryError(library.error())
{
    m_bannerHost = new QWidget(&window);
    m_bannerHost->setObjectName(QStringLiteral("main-window-top-banners"));
    auto* banners = new QVBoxLayout(m_bannerHost);
    // Room below for the banners' shadow.
    banners->setContentsMargins(design::space::l, 0, design::space::l, design::space::ml);
    banners->setSpacing(design::space::s);
    m_errorBanner = new MainWindowBanner(MainWindowBanner::Kind::libraryError, m_bannerHost);
    connect(m_errorBanner, &MainWindowBanner::dismissed, this, [this] { m_library.setError(std::nullopt); });
    m_recoveryBanner = new MainWindowBanner(MainWindowBanner::Kind::recoveryNotice, m_bannerHost);
    connect(m_recoveryBanner, &MainWindowBanner::dismissed, this, &MainWindowNotices::dismissRecoveryNotice);
    banners->addWidget(m_errorBanner);
    banners->addWidget(m_recoveryBanner);
    m_importBanner = new ImportProgressBanner(&window);
}

// The clock is used here through a reference, so it must outlive this object.
MainWindowNotices::~MainWindowNotices()
{
    stop();
}

// An id of 0 means no timer is pending; the id is taken by reference so that it is reset along
// with the cancel.
void MainWindowNotices::cancelTimer(Clock::TimerId& timer)
{
    if (timer)
        m_clock.cancel(timer);
    timer = 0;
}

void MainWindowNotices::stop()
{
    cancelTimer(m_libraryErrorTimer);
    cancelTimer(m_recoveryNoticeTimer);
}

void MainWindowNotices::libraryChanged(bool onScreen)
{
    // The library also changes for other reasons; an unchanged error must not start its time
    // again.
    if (m_library.error() == m_lastLibraryError)
        return;
    m_lastLibraryError = m_library.error();
    // Each new error is shown a full 6 s; clearing it ends the timer.
    cancelTimer(m_libraryErrorTimer);
    if (m_lastLibraryError && onScreen) {
        QPointer<MainWindowNotices> self(this);
        m_libraryErrorTimer = m_clock.scheduleAfter(kLibraryErrorLifetime, [self] {
            if (!self)
                return;
            // The id is cleared first, because setError can lead back into libraryChanged, which
            // would otherwise cancel a timer that has already fired.
            self->m_libraryErrorTimer = 0;
            self->m_library.setError(std::nullopt);
        });
    }
}

void MainWindowNotices::showRecoveryNotice(const QString& message)
{
    if (message.trimmed().isEmpty())
        return;
    m_recoveryNotice = message;
    // A second message replaces the first and gets its full time, not the rest of the old one.
    cancelTimer(m_recoveryNoticeTimer);
    QPointer<MainWindowNotices> self(this);
    m_recoveryNoticeTimer = m_clock.scheduleAfter(kRecoveryNoticeLifetime, [self] {
        if (!self)
            return;
        self->m_recoveryNoticeTimer = 0;
        self->m_recoveryNotice.reset();
        Q_EMIT self->changed();
    });
    Q_EMIT changed();
}

void MainWindowNotices::dismissRecoveryNotice()
{
    cancelTimer(m_recoveryNoticeTimer);
    m_recoveryNotice.reset();
    Q_EMIT changed();
}

void MainWindowNotices::update()
{
    m_errorBanner->setVisible(m_library.error().has_value());
    if (m_library.error())
        m_errorBanner->setMessage(*m_library.error());
    m_recoveryBanner->setVisible(m_recoveryNotice.has_value());
    if (m_recoveryNotice)
        m_recoveryBanner->setMessage(*m_recoveryNotice);
    m_importBanner->setVisible(m_import.isImporting());
    if (m_import.isImporting()) {
        m_importBanner->setFilename(m_import.currentFilename());
        showImportProgress();
    }
}

void MainWindowNotices::showImportProgress()
{
    // An import without upload figures passes no count and a total of 0, which the banner shows as
    // the spinner alone.
    const auto& progress = m_import.uploadProgress();
    m_importBanner->setProgress(
        progress ? std::optional<qint64>(progress->sent) : std::nullopt, progress ? progress->total : 0, m_language);
}

void MainWindowNotices::layout()
{
    const int width = m_window.width();
    const int height = m_window.height();
    m_bannerHost->adjustSize();
    // The host is centred and never wider than the window: a width of 1000 gives 752 at x 124, a
    // width of 600 gives 600 at x 0.
    const int hostWidth = std::min(width, 752);
    m_bannerHost->setGeometry((width - hostWidth) / 2, 16, hostWidth, m_bannerHost->sizeHint().height());
    // isVisibleTo asks whether a banner would show if the host did. isVisible would be false under
    // a hidden host, which could then never come back.
    m_bannerHost->setVisible(m_errorBanner->isVisibleTo(m_bannerHost) || m_recoveryBanner->isVisibleTo(m_bannerHost));
    m_bannerHost->raise();
    m_importBanner->adjustSize();
    const QSize banner = m_importBanner->sizeHint();
    // Anchored to the bottom edge: in a height of 800 a banner 56 high starts at y 720.
    m_importBanner->setGeometry(
        (width - banner.width()) / 2, height - 24 - banner.height(), banner.width(), banner.height());
    m_importBanner->raise();
}

} // namespace vell

#include "moc_MainWindowNotices.cpp"
