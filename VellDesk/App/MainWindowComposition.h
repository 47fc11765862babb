#pragma once

#include "MainWindow/ContentView.h"
#include "MainWindow/MainWindowPages.h"

#include <memory>

namespace vell {

class ClipboardWriter;
class DictationDictionaryStore;
class DictationHistoryPresenter;
class DictationHistoryStore;
class MainWindowDialogPresenter;
class RecordingBackups;
class RecordingDialogPresenter;
class UnavailablePrivacyPaneOpener;

// The desktop agent's device name: the pretty host name, else the host name.
QString desktopAgentDeviceName();

// What the application's window content is made of: the page registry with
// the pages this build has, the dialogs, and the root view. Made once by the
// composition root, which plugs further pages into `pages()`.
class MainWindowComposition final {
public:
    // Every part is required (a composition made without one ends the
    // process with its name) unless its comment says why it may be absent.
    struct Parts {
        AppState* appState = nullptr;
        LanguageManager* language = nullptr;
        AppEvents* events = nullptr;
        AppSettings* appSettings = nullptr;
        DictationHistoryStore* history = nullptr;
        DictationDictionaryStore* dictionary = nullptr;
        ClipboardWriter* clipboard = nullptr;
        // May be absent: makes the desktop agent the main window runs; none:
        // the AT-SPI agent of the X session.
        std::function<std::unique_ptr<DesktopAgentRunner>()> makeDesktopAgent;
        // The recording backups the library marks and wakes the upload of,
        // and the recording pages read a local copy from.
        RecordingBackups* backups = nullptr;
    };

    explicit MainWindowComposition(Parts parts);
    ~MainWindowComposition();

    MainWindowPages& pages() { return m_pages; }
    // The recording area's dialogs, which the recording pages share.
    RecordingDialogPresenter& recordingPresenter() { return *m_recordingPresenter; }
    // The window's content, made in `parent` (else the caller takes it).
    ContentView* makeContentView(QWidget* parent = nullptr);

private:
    Parts m_parts;
    MainWindowPages m_pages;
    std::unique_ptr<MainWindowDialogPresenter> m_presenter;
    std::unique_ptr<UnavailablePrivacyPaneOpener> m_panes;
    std::unique_ptr<RecordingDialogPresenter> m_recordingPresenter;
    std::unique_ptr<DictationHistoryPresenter> m_historyPresenter;
};

} // namespace vell
