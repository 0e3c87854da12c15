// The property-list writers on values built from the input: text of any
// bytes, dates and numbers of any bits, nesting. Each value must either be
// refused (text holding U+0000 or that is not UTF-8; in XML, text holding
// another character XML 1.0 cannot hold) or read back as itself, dates as the
// format stores them.

#include "fuzz_support.h"
#include "property_list_compare.h"

namespace {

using qf::PropertyValue;
using qf::fuzz::Input;

constexpr int kMaxDepth = 6;

PropertyValue build(Input& input, int depth) {
    const int kinds = depth < kMaxDepth ? 8 : 6;
    switch (input.byte() % kinds) {
    case 0: return PropertyValue(input.text());
    case 1: return PropertyValue(input.integer<std::int64_t>());
    case 2: return PropertyValue(input.real());
    case 3: return PropertyValue(input.flag());
    case 4: {
        const std::string bytes = input.text();
        return PropertyValue(PropertyValue::Data(bytes.begin(), bytes.end()));
    }
    case 5:
        // Whole microseconds up to about 140 years either side of 1970.
        return PropertyValue(
            PropertyValue::Date(std::chrono::microseconds(input.integer<std::int64_t>() / 2048)));
    case 6: {
        PropertyValue::Array items;
        for (std::size_t n = input.below(5); n > 0; --n) {
            items.push_back(build(input, depth + 1));
        }
        return PropertyValue(std::move(items));
    }
    default: {
        PropertyValue::Dictionary members;
        for (std::size_t n = input.below(5); n > 0; --n) {
            std::string key = input.text(16);
            members.insert_or_assign(std::move(key), build(input, depth + 1));
        }
        return PropertyValue(std::move(members));
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    qf::fuzz::checkRoundTrip(build(input, 0));
    return 0;
}
