#pragma once

namespace vell {

// Reads the system's font configuration on a worker, from the moment it is
// made: the first window's text needs it, and its reading takes about as
// long as the toolkit's own start. fontconfig is thread-safe; whoever needs
// the fonts first waits for the worker instead of reading it a second time.
// One at a time, made and waited for on the main thread.
class FontConfigurationWarmup final {
public:
    FontConfigurationWarmup();
    ~FontConfigurationWarmup();
    FontConfigurationWarmup(const FontConfigurationWarmup&) = delete;
    FontConfigurationWarmup& operator=(const FontConfigurationWarmup&) = delete;

    // Once the toolkit has started: goes on to read the toolkit's list of
    // the installed faces, which every thread shares, on the worker while the
    // main thread builds the application's parts. Waits for the
    // configuration's reading first.
    static void readFontDatabase();
    // Returns once the reading has finished; at once when none is running.
    static void wait();
};

} // namespace vell
