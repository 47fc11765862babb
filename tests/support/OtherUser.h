#pragma once

#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace vell::test {

// A uid with no account on this machine: another local user.
constexpr uid_t kOtherUser = 61063;

// Turns the calling process into the user `uid` of group `gid`, with no
// supplementary groups: for a child of fork(), with system calls alone, as
// the child of a threaded process may make. False where this process may
// not switch uid (only root may); the test then skips.
inline bool becomeUser(uid_t uid, gid_t gid) noexcept
{
    return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0;
}

inline bool becomeOtherUser() noexcept
{
    return becomeUser(kOtherUser, kOtherUser);
}

// Another local user that has an account, for what looks the caller's
// groups up (the session bus does): "nobody", its uid and group; none where
// the machine has no such account or this process is that user.
inline std::optional<std::pair<uid_t, gid_t>> otherUserWithAnAccount()
{
    const passwd* account = ::getpwnam("nobody");
    if (!account || account->pw_uid == ::getuid())
        return std::nullopt;
    return std::pair { account->pw_uid, account->pw_gid };
}

} // namespace vell::test
