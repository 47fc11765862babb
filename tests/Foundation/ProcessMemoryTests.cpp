#include "Foundation/ProcessMemory.h"

#include <cstdint>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>
#include <vector>

namespace {

// How many of the pages of `bytes` are mapped into the process now
// (/proc/self/pagemap: bit 63 of each page's entry), reading none of them.
std::size_t residentPages(std::span<const std::byte> bytes)
{
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    const int file = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return SIZE_MAX;
    std::vector<std::uint64_t> entries(bytes.size() / page);
    const auto offset = off_t(reinterpret_cast<std::uintptr_t>(bytes.data()) / page * sizeof(std::uint64_t));
    const ssize_t read = ::pread(file, entries.data(), entries.size() * sizeof(std::uint64_t), offset);
    ::close(file);
    if (read != ssize_t(entries.size() * sizeof(std::uint64_t)))
        return SIZE_MAX;
    std::size_t present = 0;
    for (const std::uint64_t entry : entries)
        present += (entry >> 63) & 1;
    return present;
}

TEST(ProcessMemory, HandsBackTheLoaderTablesWhichReadTheSameAfter)
{
    const std::span<const std::byte> tables = vell::ProcessMemory::loaderTables();
    if (tables.empty())
        GTEST_SKIP() << "this build binds its calls lazily: its tables are read after start";
    // The test program's own first segment, from its ELF header on.
    ASSERT_GE(tables.size(), sizeof(ElfW(Ehdr)));
    EXPECT_EQ(std::memcmp(tables.data(), ELFMAG, SELFMAG), 0);
    // Reading it all makes every page resident, and keeps what it held.
    const std::vector<std::byte> before(tables.begin(), tables.end());
    const std::size_t pages = tables.size() / std::size_t(::sysconf(_SC_PAGESIZE));
    ASSERT_GT(pages, 4U);
    ASSERT_EQ(residentPages(tables), pages);

    EXPECT_EQ(vell::ProcessMemory::releaseLoaderTables(), tables.size());
    // Anything may read some of it again meanwhile (a lookup, an unwinder
    // reading the program headers), one 64 KiB window at a time; most of
    // it is gone.
    EXPECT_LT(residentPages(tables), pages / 2);
    EXPECT_EQ(std::memcmp(before.data(), tables.data(), tables.size()), 0);
    EXPECT_EQ(residentPages(tables), pages);
}

} // namespace
