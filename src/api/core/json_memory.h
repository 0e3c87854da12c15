#pragma once

// Where the texts, arrays and objects of a JSON value keep their memory.
//
// A value made by hand takes its storage from the heap. A parsed value
// instead carves its texts and containers one after the other out of the
// large blocks of a JSONArena, which belongs to its outermost container: a
// parse then costs a few allocations instead of one per text, array and
// object (a text longer than std::string holds in place still keeps its bytes
// on the heap), the parts need not give their storage back one by one, and
// the arena goes as a whole when the outermost container goes.
//
// JSON keeps this safe (see JSON's storage_): nothing inside a value can be
// changed or taken out of it, only read or copied; a copy always takes heap
// storage; moving a value moves its outermost container, and with it the
// arena. JSONAllocator serves both: it carves from the arena that a parse
// has put in place on the current thread, and from the heap otherwise.

#include <cstddef>
#include <new>
#include <type_traits>

#include "platform/core/sanitizers.h"

namespace qf {

class JSONArena {
public:
    // Storage is aligned for any JSON part.
    static constexpr std::size_t kAlignment = 8;

    // A new arena. Its first allocation, of ownerBytes, is its owner's
    // storage; its first block holds about expectedBytes besides.
    static JSONArena* create(std::size_t ownerBytes, std::size_t expectedBytes);
    // The arena whose first allocation is `ownerStorage`.
    static JSONArena& of(const void* ownerStorage) noexcept;

    JSONArena(const JSONArena&) = delete;
    JSONArena& operator=(const JSONArena&) = delete;

    void* allocate(std::size_t bytes) {
        bytes = (bytes + kAlignment - 1) & ~(kAlignment - 1);
        if (bytes > static_cast<std::size_t>(end_ - next_)) {
            return allocateInNewBlock(bytes);
        }
        std::byte* start = next_;
        next_ += bytes;
        unpoison(start, bytes);
        return start;
    }
    // Frees every block, the arena's own included.
    void release() noexcept;

    // While a Scope lives, JSONAllocator carves from its arena on this thread.
    class Scope {
    public:
        explicit Scope(JSONArena* arena) noexcept : outer_(current_) { current_ = arena; }
        ~Scope() { current_ = outer_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        JSONArena* outer_;
    };
    static JSONArena* current() noexcept { return current_; }

private:
    struct Block;
    JSONArena(Block* first, std::size_t size);
    ~JSONArena() = default;
    void* allocateInNewBlock(std::size_t bytes);
    // Storage not handed out is poisoned in AddressSanitizer builds.
#if defined(QF_ADDRESS_SANITIZER)
    static void unpoison(void* storage, std::size_t bytes);
#else
    static void unpoison(void*, std::size_t) {}
#endif

    static inline thread_local JSONArena* current_ = nullptr;

    Block* blocks_;  // the one carved from first; the first block made holds the arena
    std::byte* next_;
    std::byte* end_;
};

// The allocator of JSON's texts and containers: from the current thread's
// arena while a parse builds a value, from the heap otherwise. Storage is
// only ever given back to the heap: JSON never gives back arena storage.
template <class T>
class JSONAllocator {
public:
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using is_always_equal = std::true_type;

    JSONAllocator() noexcept = default;
    template <class U>
    JSONAllocator(const JSONAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        static_assert(alignof(T) <= JSONArena::kAlignment);
        if (count > static_cast<std::size_t>(-1) / sizeof(T) - JSONArena::kAlignment) {
            throw std::bad_array_new_length();
        }
        JSONArena* arena = JSONArena::current();
        void* storage =
            arena != nullptr ? arena->allocate(count * sizeof(T)) : ::operator new(count * sizeof(T));
        return static_cast<T*>(storage);
    }
    void deallocate(T* storage, std::size_t count) noexcept { ::operator delete(storage, count * sizeof(T)); }

    template <class U>
    friend bool operator==(const JSONAllocator&, const JSONAllocator<U>&) noexcept {
        return true;
    }
};

}  // namespace qf
