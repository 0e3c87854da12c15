// Giving freed memory back: pages in the holes that freed blocks leave in a
// thread's arena go back to the system; sanitizer builds, whose allocator is
// their own, come to no harm.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/core/freed_memory.h"
#include "platform/core/sanitizers.h"

namespace qf {
namespace {

// The process's resident memory in bytes.
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0;
    std::size_t resident = 0;
    statm >> total >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(FreedMemory, TheHolesFreedBlocksLeaveInAThreadsArenaGoBack) {
    constexpr std::size_t kBlock = std::size_t{16} * 1024;  // under the size mapped on its own
    constexpr std::size_t kBlocks = 4096;                   // 64 MiB
    std::vector<void*> kept;
    std::size_t beforeReturn = 0;
    // Blocks of a thread of its own come from that thread's arena; every
    // other one freed leaves 32 MiB in holes that free() keeps.
    std::thread([&] {
        std::vector<void*> blocks;
        for (std::size_t i = 0; i < kBlocks; ++i) {
            void* block = std::malloc(kBlock);
            ASSERT_NE(block, nullptr);
            std::memset(block, 1, kBlock);
            blocks.push_back(block);
        }
        for (std::size_t i = 0; i < kBlocks; ++i) {
            if (i % 2 == 0) {
                std::free(blocks[i]);
            } else {
                kept.push_back(blocks[i]);
            }
        }
    }).join();
    beforeReturn = residentBytes();
    // From another thread than the arena's, as after an export.
    std::thread([] { returnFreedMemory(); }).join();
    const std::size_t afterReturn = residentBytes();
    for (void* block : kept) std::free(block);
#if !defined(QF_ADDRESS_SANITIZER) && !defined(QF_THREAD_SANITIZER)
    EXPECT_GE(beforeReturn, afterReturn + std::size_t{16} * 1024 * 1024)
        << "before " << beforeReturn << " bytes, after " << afterReturn;
#else
    (void)beforeReturn;
    (void)afterReturn;
#endif
}

}  // namespace
}  // namespace qf
