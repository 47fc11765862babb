#include "Foundation/Reporting/Log.h"

namespace vell::Log {

// Each is a function-local static: initialised once, under the compiler's
// thread-safe guard, and never changed afterwards.
Q_LOGGING_CATEGORY(app, "is.dumari.velldesk.kit.App")
Q_LOGGING_CATEGORY(api, "is.dumari.velldesk.kit.API")
Q_LOGGING_CATEGORY(audio, "is.dumari.velldesk.kit.Audio")
Q_LOGGING_CATEGORY(dictation, "is.dumari.velldesk.kit.Dictation")
Q_LOGGING_CATEGORY(recording, "is.dumari.velldesk.kit.Recording")
Q_LOGGING_CATEGORY(ui, "is.dumari.velldesk.kit.UI")

} // namespace vell::Log
