#pragma once

#include "Models/RecordingType.h"

#include <QString>
#include <set>

namespace vell {

// The recording the user has just stopped, kept until the main window is done with it.
struct CompletedRecordingContext {
    QString recordingId;
    QString transcript;
    double duration = 0;
    RecordingType recordingType = RecordingType::meeting;
    bool operator==(const CompletedRecordingContext&) const = default;
};

// A request for the main window to carry out when it is shown.
enum class MainWindowAction { importAudioFile, settings };

// The privacy permissions the application asks for, in banner priority.
enum class MissingPermission { microphone, accessibility };
using MissingPermissions = std::set<MissingPermission>;

} // namespace vell
