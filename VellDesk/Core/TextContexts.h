#pragma once

#include <QCoreApplication>

namespace vell {

// The catalogue's contexts that several sources of an area share, each with
// its own tr(): BrainTr::tr("Facts") looks "Facts" up under "Brain" in the
// interface language's installed translator. A context that one source alone
// uses is declared in that source the same way.
struct BrainTr {
    Q_DECLARE_TR_FUNCTIONS(Brain)
};
struct DictationTr {
    Q_DECLARE_TR_FUNCTIONS(Dictation)
};
struct DictationPanelsTr {
    Q_DECLARE_TR_FUNCTIONS(DictationPanels)
};
struct InboxTr {
    Q_DECLARE_TR_FUNCTIONS(Inbox)
};
struct LibraryTr {
    Q_DECLARE_TR_FUNCTIONS(Library)
};
struct MainWindowTr {
    Q_DECLARE_TR_FUNCTIONS(MainWindow)
};
struct OnboardingTr {
    Q_DECLARE_TR_FUNCTIONS(Onboarding)
};
struct RecordingTr {
    Q_DECLARE_TR_FUNCTIONS(Recording)
};
struct SettingsTr {
    Q_DECLARE_TR_FUNCTIONS(Settings)
};
struct ShellTr {
    Q_DECLARE_TR_FUNCTIONS(Shell)
};

} // namespace vell
