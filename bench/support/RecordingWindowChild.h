#pragma once

// What the benchmarks of the recording window share: the child that runs the
// whole application (the composition root, its main window on the offscreen
// platform) with a dual recording, and its start in a fresh process of the
// benchmark's executable, signed in to the development service through the
// launch environment, in private folders.

#include "App/ShellApplication.h"
#include "Client/APIClient.h"
#include "Core/AppState.h"
#include "Core/RecorderState.h"
#include "Shell/SingleInstance.h"
#include "Shell/WindowFrame.h"
#include "support/AwaitTask.h"
#include "support/DevService.h"
#include "support/FakeService.h"
#include "support/PrivateFolders.h"
#include "support/RecordingCpu.h"
#include "support/SignedInEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace vell::bench {

// In the child: the application, named as its own main names it, signed in
// through the launch environment. Once the main window shows and `settleMs`
// more have passed, a dual recording starts; says "recording" once it runs
// with both sources, calls `whileRecording`, stops and says "stopped" (or
// "failed to stop"), and ends the process there: the application's own end
// is not measured. Says "failed …" and returns 1 where it cannot record.
inline int recordInWindow(int settleMs, const std::function<void()>& whileRecording)
{
    const auto spinUntil = [](const std::function<bool()>& done, int timeoutMs) {
        return test::FakeService::waitUntil(done, timeoutMs);
    };
    QApplication::setOrganizationName(QStringLiteral("VellDesk"));
    QApplication::setApplicationName(QStringLiteral("VellDesk"));
    QApplication::setDesktopFileName(QStringLiteral("app.velldesk.VellDesk"));
    QApplication::setQuitOnLastWindowClosed(false);
    SingleInstance instance;
    ShellApplication shell(instance, QApplication::arguments());
    shell.show();
    AppState& state = shell.state();
    RecorderState& recorder = state.recordingViewModel();
    if (!spinUntil([&] { return state.isAuthenticated() && shell.mainWindow().isVisible(); }, 30000)) {
        say("failed the main window never showed");
        return 1;
    }
    if (settleMs > 0)
        spinUntil([] { return false; }, settleMs);
    test::awaitTask(state.startRecording(RecordingType::meeting, RecordingInputSource::dual, std::nullopt), 30000);
    if (!spinUntil([&] { return recorder.phase() == RecordingPhase::recording; }, 20000)
        || !recorder.hasSystemAudio()) {
        say("failed " + recorder.error().value_or(QStringLiteral("not recording both sources")).toUtf8());
        return 1;
    }
    say("recording");
    whileRecording();
    test::awaitTask(state.stopRecording(), 30000);
    const bool stopped = spinUntil([&] { return recorder.phase() == RecordingPhase::idle; }, 30000);
    say(stopped && !recorder.error() ? "stopped" : "failed to stop");
    std::fflush(stdout);
    _exit(0);
}

// In the parent: starts the child `arguments` names (the child's name, then
// its own arguments) with private folders in `folder`, on `platform` (Qt's
// platform name: the offscreen one, or xcb on the caller's X display), `service`'s address, the account of `tokens`
// signed in and no onboarding. The application logs as it always does, into a file in `folder`, so that the table stays
// readable: its path is returned.
inline QString startWindowChild(QProcess& application, const QString& folder, const test::DevService& service,
    const AuthResponse& tokens, const QStringList& arguments, const QString& platform = QStringLiteral("offscreen"))
{
    application.setProcessEnvironment(signedInEnvironment(QDir(folder), service.baseUrl(), tokens, platform));
    const QString log = QDir(folder).filePath(QStringLiteral("application.log"));
    application.setStandardErrorFile(log);
    application.start(
        QCoreApplication::applicationFilePath(), QStringList { QStringLiteral("--bench-child") } + arguments);
    application.waitForStarted(5000);
    return log;
}

} // namespace vell::bench
