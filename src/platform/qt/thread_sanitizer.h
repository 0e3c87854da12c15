#pragma once

// Qt comes without ThreadSanitizer instrumentation: when an object is handed
// from one thread to another through Qt (an event posted to the GUI thread),
// the hand-over happens where ThreadSanitizer cannot see it. The sending side
// marks the object released and the receiving side marks it acquired, so
// that ThreadSanitizer orders what each thread did with it. Both do nothing
// in other builds.

#include "platform/core/sanitizers.h"

#ifdef QF_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);  // NOLINT(bugprone-reserved-identifier)
extern "C" void __tsan_release(void* address);  // NOLINT(bugprone-reserved-identifier)
#endif

namespace qf {

inline void releaseToOtherThread([[maybe_unused]] void* object) {
#ifdef QF_THREAD_SANITIZER
    __tsan_release(object);
#endif
}

inline void acquireFromOtherThread([[maybe_unused]] void* object) {
#ifdef QF_THREAD_SANITIZER
    __tsan_acquire(object);
#endif
}

}  // namespace qf
