#include "platform/core/freed_memory.h"

#include <malloc.h>

namespace qf {

void returnFreedMemory() { malloc_trim(0); }

}  // namespace qf
