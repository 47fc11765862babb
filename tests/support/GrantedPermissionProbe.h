#pragma once

#include "Core/PermissionProbe.h"

namespace vell::test {

// A desktop where the microphone and dictation input are granted.
class GrantedPermissionProbe final : public PermissionProbe {
public:
    MicrophoneStatus microphoneStatus() override { return MicrophoneStatus::authorized; }
    bool isAccessibilityTrusted() override { return true; }
    QCoro::Task<bool> requestMicrophoneAccess() override { co_return true; }
    void requestAccessibility() override { }
    void revealApplication() override { }
    void openSettings(const QString&) override { }
};

} // namespace vell::test
