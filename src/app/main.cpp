// Quillframe: the process's entry. The start-up, the event loop and the
// shutdown are runQuillframe's (src/app/application_launch.h).

#include <malloc.h>

#include "app/application_launch.h"

namespace {

// Blocks this large or larger are mapped on their own and given back to the
// system when freed. By default the C library raises that limit as large
// blocks are freed, after which the encoder's and decoders' picture buffers
// come from the heap and their memory stays with the process once an export
// has ended (hundreds of megabytes for a 1080p movie).
constexpr int separatelyMappedBlockSize = 256 * 1024;

}  // namespace

int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, separatelyMappedBlockSize);
    return qf::runQuillframe(argc, argv);
}
