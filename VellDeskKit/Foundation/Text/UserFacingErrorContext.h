#pragma once

namespace vell {

// The screen situation a failure is shown in; it picks the sentences of
// UserFacingErrorFormatter.
enum class UserFacingErrorContext {
    generic,
    library,
    recording,
    dictation,
    authentication,
};

} // namespace vell
