/*
 * Assembles the services a settings screen runs on from the application's objects, then builds the
 * screen over them. Objects made here are passed on as raw pointers and also put in the services'
 * owned list, which keeps them alive; the application's own objects are only borrowed.
 */
#include "Audio/SystemAudioGate.h"
#include "Core/AppSettings.h"
#include "Core/AppState.h"
#include "Core/PermissionProbe.h"
#include "Dictation/Engine/InputPermission.h"
#include "Dictation/Engine/PermissionResetter.h"
#include "Foundation/Async/Clock.h"
#include "Onboarding/SystemAudioPreflight.h"
#include "Settings/SettingsDialogPresenter.h"
#include "Settings/SettingsDictation.h"
#include "Settings/SettingsView.h"

#include <QCoreApplication>

namespace vell {

SettingsView* SettingsView::forApplication(const ApplicationParts& parts, QWidget* parent)
{
    // parts.appSettings must not be null: it is dereferenced at once, whereas app state, dictation
    // and audio are checked first.
    AppSettings& appSettings = *parts.appSettings;
    Services services;
    auto presenter = std::make_shared<SettingsDialogPresenter>(parent ? parent->window() : nullptr);
    services.context = { parts.appState, parts.appState ? &parts.appState->apiClient() : nullptr, parts.language,
        &Clock::system(), presenter.get() };
    services.owned.push_back(presenter);
    if (parts.dictation) {
        std::shared_ptr<SettingsDictation> dictation = SettingsDictation::over(*parts.dictation, appSettings);
        services.dictation = dictation.get();
        services.owned.push_back(dictation);
    }
    auto resetter = std::make_shared<UnavailablePermissionResetter>();
    InputPermission::Services input;
    input.resetter = resetter.get();
    input.relauncher = parts.relauncher;
    // A null probe counts as not trusted. The pointer itself is captured, so the probe has to
    // outlive this check.
    input.isTrusted = [probe = parts.permissions] { return probe && probe->isAccessibilityTrusted(); };
    input.applicationPath = QCoreApplication::applicationFilePath();
    auto inputPermission = std::make_shared<InputPermission>(std::move(input));
    services.inputPermission = inputPermission.get();
    services.owned.push_back(resetter);
    services.owned.push_back(inputPermission);
    services.languageStore = parts.languageStore;
    services.appSettings = &appSettings;
    services.permissions = parts.permissions;
    services.events = parts.events;
    // Without an audio backend both functions stay empty, so a caller has to test them before
    // calling.
    if (parts.audio) {
        services.systemAudioPreflight = [audio = parts.audio](double seconds) {
            return runSystemAudioPreflight(audio, seconds, Clock::system());
        };
        // The lambda is a coroutine and its captured audio lives in the function object, not in
        // the coroutine frame, so that object must outlive the awaited call.
        services.systemAudioSupported
            = [audio = parts.audio]() -> QCoro::Task<bool> { co_return co_await SystemAudioGate::isSupported(*audio); };
    }
    services.makeServiceSections = parts.makeServiceSections;
    return new SettingsView(std::move(services), parent);
}

} // namespace vell
