#pragma once

#include "Foundation/Async/Clock.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

class QWidget;

namespace vell {

class ImportProgressBanner;
class ImportViewModel;
class LanguageManager;
class LibraryViewModel;
class MainWindowBanner;

// The main window's notices over its content: at the top the library's
// error (each new one shown a full 6 s, or until dismissed, which clears it)
// and the recovery notice (8 s from its arrival, or until dismissed), at the
// bottom the import's progress. Owns those banners, made on `window`; the
// window says when to show the models' state again and where they go.
class MainWindowNotices final : public QObject {
    Q_OBJECT
public:
    static constexpr auto kLibraryErrorLifetime = std::chrono::seconds(6);
    static constexpr auto kRecoveryNoticeLifetime = std::chrono::seconds(8);

    MainWindowNotices(
        QWidget& window, LibraryViewModel& library, ImportViewModel& import, LanguageManager& language, Clock& clock);
    ~MainWindowNotices() override;

    const std::optional<QString>& recoveryNotice() const { return m_recoveryNotice; }
    // A blank message shows nothing.
    void showRecoveryNotice(const QString& message);
    void dismissRecoveryNotice();
    // The library changed: a new error starts its 6 s while the window is on screen.
    void libraryChanged(bool onScreen);
    // The window left the screen: the notices' timers end.
    void stop();

    // Shows the library's error, the recovery notice and the import as they are now.
    void update();
    void showImportProgress();
    // Places the banners over the window as it is sized now.
    void layout();

    MainWindowBanner* libraryErrorBanner() const { return m_errorBanner; }
    MainWindowBanner* recoveryBanner() const { return m_recoveryBanner; }
    ImportProgressBanner* importBanner() const { return m_importBanner; }
    QWidget* bannerHost() const { return m_bannerHost; }

Q_SIGNALS:
    // A notice came or went by itself: the window shows its state again.
    void changed();

private:
    void cancelTimer(Clock::TimerId& timer);

    QWidget& m_window;
    LibraryViewModel& m_library;
    ImportViewModel& m_import;
    LanguageManager& m_language;
    Clock& m_clock;
    std::optional<QString> m_recoveryNotice;
    std::optional<QString> m_lastLibraryError;
    Clock::TimerId m_libraryErrorTimer = 0;
    Clock::TimerId m_recoveryNoticeTimer = 0;

    QWidget* m_bannerHost = nullptr;
    MainWindowBanner* m_errorBanner = nullptr;
    MainWindowBanner* m_recoveryBanner = nullptr;
    ImportProgressBanner* m_importBanner = nullptr;
};

} // namespace vell
