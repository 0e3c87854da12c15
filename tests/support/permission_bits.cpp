/*
 * Removes the permission-overriding capabilities from the calling thread's effective set through
 * raw capget and capset. The saved sets are restored in the destructor only when the removal
 * succeeded.
 */
#include "support/permission_bits.h"

#include <initializer_list>
#include <system_error>

#include <sys/syscall.h>
#include <unistd.h>

namespace qf::test {

PermissionBitsHold::PermissionBitsHold() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        // Capabilities are split over two 32-bit words. For example, CAP_DAC_OVERRIDE (1) is bit 1
        // of word 0.
        reduced[capability / 32].effective &= ~(1u << (capability % 32));
    }
    active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
}

PermissionBitsHold::~PermissionBitsHold() {
    if (active_) ::syscall(SYS_capset, &header_, saved_);
}

bool makeAnotherUsersFolder(const std::filesystem::path& place) {
    std::error_code failed;
    // Only root may chown to another user, so it returns false for others. It also returns false
    // when the folder already exists.
    if (::geteuid() != 0 || !std::filesystem::create_directory(place, failed)) return false;
    std::filesystem::permissions(place, std::filesystem::perms::all, failed);
    return !failed && ::chown(place.c_str(), kAnotherUser, kAnotherUser) == 0;
}

}  // namespace qf::test
