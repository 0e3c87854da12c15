#include "api/core/parameters.h"

#include <array>
#include <charconv>

namespace qf {

namespace {

struct TextForm {
    std::string operator()(const std::string& text) const { return text; }
    std::string operator()(std::int64_t number) const { return std::to_string(number); }
    std::string operator()(double number) const {
        std::array<char, 64> buffer{};
        auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
        return std::string(buffer.data(), result.ptr);
    }
    std::string operator()(bool flag) const { return flag ? "true" : "false"; }
    std::string operator()(const Data& bytes) const { return std::string(bytes.begin(), bytes.end()); }
    std::string operator()(const std::vector<std::string>& list) const {
        std::string joined;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i > 0) joined.push_back(',');
            joined += list[i];
        }
        return joined;
    }
};

}  // namespace

std::string parameterText(const ParameterValue& value) { return std::visit(TextForm{}, value); }

}  // namespace qf
