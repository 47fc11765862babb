#pragma once

class QObject;

namespace vell {

class AppRelauncher;
class Defaults;
class PermissionProbe;
class PermissionResetter;
class ProcessEnvironment;

// The one-time permission repairs of a launch, run before the first window:
// the privacy-entry migration (told whether the microphone is authorised),
// then the former product's clean-up. When the migration asks for a
// relaunch, it happens from the event loop, once the launch is under way
// (the new instance then takes over and this one quits). Nothing runs when
// "VELL_ENABLE_UI_TEST_MODE" is "1". Answers whether a relaunch was
// scheduled; `context` ends a relaunch still waiting when it is destroyed.
bool runLaunchPermissionMigrations(const ProcessEnvironment& environment, Defaults& defaults,
    PermissionProbe& permissions, AppRelauncher& relauncher, QObject* context, PermissionResetter* resetter = nullptr);

} // namespace vell
