#pragma once

#include "Foundation/ProcessSignals.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace vell::test {

// While alive, every write past `bytes` fails as on a full disk: EFBIG,
// because the process ignores SIGXFSZ from its start (the test main does what
// the application's main does). Were it not ignored, the signal would end
// the whole test run.
class FileSizeLimit final {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        EXPECT_TRUE(ProcessSignals::isFileSizeLimitSignalIgnored());
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_previous); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous {};
};

} // namespace vell::test
