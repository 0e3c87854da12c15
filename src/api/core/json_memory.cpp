#include "api/core/json_memory.h"

#include <algorithm>

#if defined(QF_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#define QF_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define QF_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define QF_POISON(address, size) ((void)(address), (void)(size))
#define QF_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace qf {
namespace {

// Blocks stay below the size at which the C library maps memory afresh for
// every allocation; a request above a quarter of it gets a block of its own,
// so that no block leaves more than a quarter unused at its end.
constexpr std::size_t kBlockBytes = std::size_t{64} << 10;
constexpr std::size_t kFirstBlockMinimum = std::size_t{1} << 10;
constexpr std::size_t kOwnBlockThreshold = kBlockBytes / 4;

}  // namespace

struct JSONArena::Block {
    Block* next;
    std::size_t size;  // of the data after the header

    static Block* make(std::size_t size, Block* next) {
        void* memory = ::operator new(sizeof(Block) + size);
        auto* block = new (memory) Block{next, size};
        QF_POISON(block->data(), size);
        return block;
    }
    std::byte* data() {
        static_assert(sizeof(Block) % kAlignment == 0, "the data keeps the block's alignment");
        return reinterpret_cast<std::byte*>(this + 1);
    }
    std::byte* end() { return data() + size; }
};

JSONArena* JSONArena::create(std::size_t ownerBytes, std::size_t expectedBytes) {
    static_assert(sizeof(JSONArena) % kAlignment == 0, "the owner's storage follows the arena, aligned");
    // The owner's storage follows the arena in the first block.
    const std::size_t size =
        sizeof(JSONArena) + std::max(ownerBytes, std::clamp(expectedBytes, kFirstBlockMinimum, kBlockBytes));
    Block* first = Block::make(size, nullptr);
    QF_UNPOISON(first->data(), sizeof(JSONArena));
    return new (first->data()) JSONArena(first, size);
}

JSONArena& JSONArena::of(const void* ownerStorage) noexcept {
    return *reinterpret_cast<JSONArena*>(const_cast<std::byte*>(static_cast<const std::byte*>(ownerStorage)) -
                                         sizeof(JSONArena));
}

JSONArena::JSONArena(Block* first, std::size_t size)
    : blocks_(first), next_(first->data() + sizeof(JSONArena)), end_(first->data() + size) {}

void* JSONArena::allocateInNewBlock(std::size_t bytes) {
    std::byte* start = nullptr;
    if (bytes > kOwnBlockThreshold) {
        // Linked behind the current block, which stays the one to carve from.
        Block* own = Block::make(bytes, blocks_->next);
        blocks_->next = own;
        start = own->data();
    } else {
        blocks_ = Block::make(kBlockBytes, blocks_);
        start = blocks_->data();
        next_ = start + bytes;
        end_ = blocks_->end();
    }
    unpoison(start, bytes);
    return start;
}

#if defined(QF_ADDRESS_SANITIZER)
void JSONArena::unpoison(void* storage, std::size_t bytes) { QF_UNPOISON(storage, bytes); }
#endif

void JSONArena::release() noexcept {
    Block* block = blocks_;
    this->~JSONArena();  // lives in one of the blocks
    while (block != nullptr) {
        Block* next = block->next;
        QF_UNPOISON(block->data(), block->size);
        ::operator delete(block);
        block = next;
    }
}

}  // namespace qf
