#pragma once

#include <cstddef>
#include <span>

namespace vell {

// How the process's heap gives memory back to the system.
class ProcessMemory final {
public:
    ProcessMemory() = delete;

    // Blocks of this size and more are mapped on their own.
    static constexpr std::size_t kLargeBlockBytes = 4 * 1024 * 1024;

    // From now on every block of kLargeBlockBytes or more is mapped on its
    // own and goes back to the system the moment it is freed. The C
    // library's default raises that threshold (up to 32 MiB) each time such
    // a block is freed, after which large passing buffers (the bodies of
    // replies refused halfway) are carved out of the heap and keep the
    // process large long after they are gone. Call once where the process
    // starts.
    static void giveLargeBlocksBack();

    // Hands the heap's free pages back to the system, on the next turn of
    // the event loop (at once without one), once for however many calls
    // came meanwhile.
    static void trimSoon();

    // Hands back the pages of the program's own loader tables (its symbol
    // and relocation tables, the first read-only segment of the file): the
    // dynamic loader reads them while it binds the program at start, and
    // after that only a symbol lookup of a library opened later reads them
    // again, from the file. Nothing when the program binds its calls lazily
    // (each first call reads them) or its tables are not read-only. Returns
    // the bytes handed back. Call once start-up is over.
    static std::size_t releaseLoaderTables();

    // The pages releaseLoaderTables hands back: the program's first loaded
    // segment, from its ELF header on; empty when it hands back nothing.
    static std::span<const std::byte> loaderTables();
};

} // namespace vell
