#pragma once

// Files the process may not open, also when tests run as the super-user, who
// otherwise opens whatever the permission bits say.

#include <filesystem>

#include <linux/capability.h>
#include <sys/types.h>

namespace qf::test {

// While it lives, the calling thread's file operations obey permission bits
// even for the super-user: the capabilities that override them
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER) leave the thread's
// effective set, and come back afterwards. Other threads keep theirs.
class PermissionBitsHold {
public:
    PermissionBitsHold();
    ~PermissionBitsHold();
    PermissionBitsHold(const PermissionBitsHold&) = delete;
    PermissionBitsHold& operator=(const PermissionBitsHold&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// Another local user's ids (nobody's), for what another user owns.
inline constexpr uid_t kAnotherUser = 65534;

// Makes `place` a folder open to everyone that another local user owns, as
// that user would have made it first. Only the super-user can: false
// otherwise, or when it fails.
bool makeAnotherUsersFolder(const std::filesystem::path& place);

}  // namespace qf::test
