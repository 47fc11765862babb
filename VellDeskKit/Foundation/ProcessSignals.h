#pragma once

namespace vell {

// Process-wide signal dispositions the kit relies on.
class ProcessSignals final {
public:
    ProcessSignals() = delete;

    // A write past the file-size limit (RLIMIT_FSIZE) then fails with EFBIG,
    // which every writer reports as a write error, instead of ending the
    // process with SIGXFSZ. Call once where the process starts, before other
    // threads exist; child processes inherit it.
    static void ignoreFileSizeLimitSignal();
    static bool isFileSizeLimitSignalIgnored();
};

} // namespace vell
