#include "Foundation/ProcessMemory.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vell {

namespace {

std::atomic<bool> trimPending { false };

// The program's first loaded segment, where it holds the loader's tables.
struct LoaderTables {
    const std::byte* start = nullptr;
    std::size_t size = 0;
    bool boundAtStart = false;
    bool textRelocations = false;
};

int findLoaderTables(dl_phdr_info* info, std::size_t, void* data)
{
    auto& tables = *static_cast<LoaderTables*>(data);
    const std::span headers(info->dlpi_phdr, info->dlpi_phnum);
    // Where the program lies: its program headers are loaded at their own
    // address in it.
    const auto table
        = std::find_if(headers.begin(), headers.end(), [](const auto& header) { return header.p_type == PT_PHDR; });
    if (table == headers.end())
        return 1;
    const std::byte* base = reinterpret_cast<const std::byte*>(info->dlpi_phdr) - table->p_vaddr;
    for (const ElfW(Phdr) & header : headers) {
        if (header.p_type == PT_LOAD && header.p_offset == 0 && header.p_flags == PF_R) {
            tables.start = base + header.p_vaddr;
            tables.size = header.p_memsz;
        } else if (header.p_type == PT_DYNAMIC) {
            for (const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(base + header.p_vaddr); entry->d_tag != DT_NULL;
                 ++entry) {
                if (entry->d_tag == DT_BIND_NOW || (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_BIND_NOW))
                    || (entry->d_tag == DT_FLAGS_1 && (entry->d_un.d_val & DF_1_NOW)))
                    tables.boundAtStart = true;
                if (entry->d_tag == DT_TEXTREL || (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL)))
                    tables.textRelocations = true;
            }
        }
    }
    return 1; // the program is the first object; the libraries keep theirs
}

} // namespace

void ProcessMemory::giveLargeBlocksBack()
{
    ::mallopt(M_MMAP_THRESHOLD, int(kLargeBlockBytes));
}

void ProcessMemory::trimSoon()
{
    if (trimPending.exchange(true))
        return;
    auto trim = [] {
        trimPending.store(false);
        ::malloc_trim(0);
    };
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, trim, Qt::QueuedConnection);
    else
        trim();
}

std::span<const std::byte> ProcessMemory::loaderTables()
{
    LoaderTables tables;
    dl_iterate_phdr(findLoaderTables, &tables);
    // Never written, so the file holds what the pages hold: whoever reads
    // them again reads the same.
    if (!tables.boundAtStart || tables.textRelocations || !tables.start)
        return {};
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(tables.start);
    if (first % page != 0)
        return {};
    // Whole pages only: the next segment may share the last one.
    return { tables.start, tables.size / page * page };
}

std::size_t ProcessMemory::releaseLoaderTables()
{
    const std::span<const std::byte> tables = loaderTables();
    if (tables.empty())
        return 0;
    // madvise takes a writable address; nothing is written.
    if (::madvise(const_cast<std::byte*>(tables.data()), tables.size(), MADV_DONTNEED) != 0)
        return 0;
    return tables.size();
}

} // namespace vell
