// The property-list reader on arbitrary bytes (XML and binary). It must never
// stop the process, run out of stack or spend memory out of proportion to the
// input; whatever it reads must write in both formats (unless it holds text a
// format refuses) and read back as itself.

#include "fuzz_support.h"
#include "platform/core/property_list.h"
#include "platform/core/system_log.h"
#include "property_list_compare.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Entries the reader leaves out are logged; the system log is no place for a fuzzer's.
    const qf::ScopedSystemLogSink quiet([](std::string_view) {});
    if (const auto value = qf::parsePropertyList(std::span<const std::uint8_t>(data, size))) {
        qf::fuzz::checkRoundTrip(*value);
    }
    return 0;
}
