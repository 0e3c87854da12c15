#pragma once

// Where the arrays and objects of a JSON value keep their elements.
//
// A container made by hand takes its storage from the heap, as with
// std::allocator. The containers of a parsed value are instead carved one after
// the other out of large blocks of a JSONArena, which belongs to the outermost
// container: a parse then costs a few allocations instead of one per array and
// object, an inner container gives its storage back for nothing, and the arena
// goes as a whole when the outermost container gives back its own storage.
//
// That is safe because nothing inside a JSON value can be changed or taken out
// of it, only read or copied: a copy always takes its storage from the heap,
// moving a value moves its outermost container (and with it the arena), and
// assigning to a value first copies the right-hand side and then moves it in.

#include <cstddef>
#include <new>
#include <type_traits>

namespace qf {

class JSONArena {
public:
    // An arena whose first block holds about `expectedBytes` of storage. Its
    // owner is the first storage allocated from it; an arena that never got
    // one is freed with discardIfUnowned().
    static JSONArena* create(std::size_t expectedBytes);
    static void discardIfUnowned(JSONArena* arena) noexcept;

    JSONArena(const JSONArena&) = delete;
    JSONArena& operator=(const JSONArena&) = delete;

    // Storage is aligned for any JSON container's elements.
    static constexpr std::size_t kAlignment = 8;

    void* allocate(std::size_t bytes) {
        bytes = (bytes + kAlignment - 1) & ~(kAlignment - 1);
        if (owner_ == nullptr || bytes > static_cast<std::size_t>(end_ - next_)) {
            return allocateSlowly(bytes);
        }
        std::byte* start = next_;
        next_ += bytes;
        unpoison(start, bytes);
        return start;
    }
    // Frees the arena when `storage` is its owner; otherwise does nothing.
    void deallocate(void* storage) noexcept {
        if (storage == owner_) {
            release();
        }
    }

private:
    struct Block;
    JSONArena(Block* first, std::size_t size);
    ~JSONArena() = default;
    void* allocateSlowly(std::size_t bytes);
    void release() noexcept;
    // Storage not handed out is poisoned in AddressSanitizer builds.
#if defined(__SANITIZE_ADDRESS__)
    static void unpoison(void* storage, std::size_t bytes);
#else
    static void unpoison(void*, std::size_t) {}
#endif

    Block* blocks_;  // the one carved from first; the first block made holds the arena
    std::byte* next_;
    std::byte* end_;
    void* owner_ = nullptr;
};

template <class T>
class JSONAllocator {
public:
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using propagate_on_container_copy_assignment = std::false_type;
    using is_always_equal = std::false_type;

    JSONAllocator() noexcept = default;
    explicit JSONAllocator(JSONArena* arena) noexcept : arena_(arena) {}
    template <class U>
    JSONAllocator(const JSONAllocator<U>& other) noexcept : arena_(other.arena()) {}

    T* allocate(std::size_t count) {
        static_assert(alignof(T) <= JSONArena::kAlignment);
        if (count > static_cast<std::size_t>(-1) / sizeof(T) - JSONArena::kAlignment) {
            throw std::bad_array_new_length();
        }
        void* storage = arena_ != nullptr ? arena_->allocate(count * sizeof(T)) : ::operator new(count * sizeof(T));
        return static_cast<T*>(storage);
    }
    void deallocate(T* storage, std::size_t count) noexcept {
        if (arena_ != nullptr) {
            arena_->deallocate(storage);
        } else {
            ::operator delete(storage, count * sizeof(T));
        }
    }

    // Copies take their storage from the heap.
    JSONAllocator select_on_container_copy_construction() const noexcept { return JSONAllocator(); }

    JSONArena* arena() const noexcept { return arena_; }

    template <class U>
    friend bool operator==(const JSONAllocator& a, const JSONAllocator<U>& b) noexcept {
        return a.arena_ == b.arena();
    }

private:
    JSONArena* arena_ = nullptr;
};

}  // namespace qf
