#pragma once

namespace vell {

// What stands in the place of an empty transcript on the detail page.
enum class DetailTranscriptState { available, localBackup, processing, empty };

} // namespace vell
