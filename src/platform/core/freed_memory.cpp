/*
 * Hands freed heap memory back to the system, except in sanitizer builds.
 */
#include "platform/core/freed_memory.h"

#include <malloc.h>

#include "platform/core/sanitizers.h"

namespace qf {

void returnFreedMemory() {
#if !defined(QF_ADDRESS_SANITIZER) && !defined(QF_THREAD_SANITIZER)
    malloc_trim(0);
#endif
}

}  // namespace qf
