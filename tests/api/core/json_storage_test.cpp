// Where a JSON value's parts live: a parsed value keeps its texts and
// containers in an arena that goes with its outermost container, a value made
// by hand keeps them on the heap. Copies, moves and assignments must never
// leave a value pointing into memory that another value frees; the sanitizer
// build turns any such fault into a failure here.

#include "api/core/json.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace qf {
namespace {

// Long enough that a std::string keeps its bytes on the heap.
const std::string kLong(40, 'x');

// A value with every case, long texts and keys, arrays of numbers nested in
// arrays (with and without a text deep inside), and empty containers.
std::string sampleText() {
    return R"({")" + kLong + R"(":")" + kLong + R"(","numbers":[[1,2],[3,[4,5.5]],[]],)" +
           R"("mixed":[[1,[2,")" + kLong + R"("]],true,null],"empty":{},"list":[{"k":")" + kLong +
           R"(","n":-1e3}],"flag":false})";
}

// The same value made by hand.
JSON sampleByHand() {
    return JSON(JSON::Object{
        {kLong, kLong},
        {"numbers", JSON::Array{JSON::Array{1, 2}, JSON::Array{3, JSON::Array{4, 5.5}}, JSON::Array{}}},
        {"mixed", JSON::Array{JSON::Array{1, JSON::Array{2, kLong}}, true, nullptr}},
        {"empty", JSON::Object{}},
        {"list", JSON::Array{JSON::Object{{"k", kLong}, {"n", -1000}}}},
        {"flag", false},
    });
}

JSON parsedSample() { return JSON::parse(sampleText()).value(); }

TEST(JSONStorage, PartsCopiedOutOfAParsedValueOutliveIt) {
    JSON part;
    std::optional<JSON::Array> numbers;
    std::optional<JSON::Object> members;
    std::optional<std::string> text;
    {
        const JSON parsed = parsedSample();
        ASSERT_EQ(parsed, sampleByHand());
        part = parsed["mixed"];
        numbers = parsed["numbers"].array();
        members = parsed.object();
        text = parsed[kLong].string();
    }
    EXPECT_EQ(part, sampleByHand()["mixed"]);
    EXPECT_EQ(JSON(*numbers), sampleByHand()["numbers"]);
    EXPECT_EQ(JSON(*members), sampleByHand());
    EXPECT_EQ(text, kLong);
    // A copied object is the caller's to change.
    members->insertOrAssign("added", JSON(kLong));
    members->erase("list");
    EXPECT_EQ(members->find("added")->string(), kLong);
    EXPECT_FALSE(members->contains("list"));
}

TEST(JSONStorage, MovesCarryTheValueAndLeaveNull) {
    JSON parsed = parsedSample();
    JSON moved(std::move(parsed));
    EXPECT_EQ(parsed.kind(), JSON::Kind::null);  // NOLINT(bugprone-use-after-move): moved from is null
    EXPECT_EQ(moved, sampleByHand());

    // Into a container made by hand, which then goes first.
    std::string printed;
    {
        JSON::Array holder;
        holder.push_back(std::move(moved));
        holder.push_back(parsedSample());
        holder.push_back(JSON(kLong));
        printed = JSON(holder).description();
    }
    const JSON again = parsedSample();
    EXPECT_EQ(printed, JSON(JSON::Array{again, again, kLong}).description());

    // A parsed value moved out of a temporary result, and a text moved twice.
    JSON text = JSON::parse("[\"" + kLong + "\"]").value()[0];
    JSON other = std::move(text);
    EXPECT_EQ(other.string(), kLong);
    EXPECT_EQ(text.kind(), JSON::Kind::null);  // NOLINT(bugprone-use-after-move)
}

TEST(JSONStorage, AssignmentReplacesTheWholeValue) {
    using Make = std::function<JSON()>;
    struct Source {
        const char* name;
        Make make;
    };
    const std::vector<Source> sources = {
        {"parsed", parsedSample},
        {"by hand", sampleByHand},
        {"parsed array", [] { return JSON::parse("[[1,2],[\"" + kLong + "\"]]").value(); }},
        {"array by hand",
         [] {
             return JSON(JSON::Array{JSON::Array{1, 2}, JSON::Array{kLong}});
         }},
        {"text", [] { return JSON(kLong); }},
        {"number", [] { return JSON(7); }},
        {"empty parsed object", [] { return JSON::parse("{}").value(); }},
    };
    for (const Source& to : sources) {
        for (const Source& from : sources) {
            SCOPED_TRACE(std::string(from.name) + " into " + to.name);
            const JSON expected = from.make();
            JSON target = to.make();
            {
                const JSON source = from.make();
                target = source;  // copy: the source goes first
            }
            EXPECT_EQ(target.description(), expected.description());
            JSON moving = from.make();
            target = to.make();
            target = std::move(moving);
            EXPECT_EQ(target.description(), expected.description());
        }
    }
    // A part of a value assigned to the value itself.
    JSON value = parsedSample();
    value = value["list"];
    EXPECT_EQ(value, sampleByHand()["list"]);
    value = value[0]["k"];
    EXPECT_EQ(value.string(), kLong);
    JSON same = parsedSample();
    const JSON& alias = same;
    same = alias;
    EXPECT_EQ(same, sampleByHand());
}

TEST(JSONStorage, LargeValuesAndValuesThatChangeThreads) {
    // Containers far larger than a block, and many small ones across blocks.
    std::string text = "{\"numbers\":[";
    for (int i = 0; i < 20'000; ++i) {
        text += std::to_string(i) + ",";
    }
    text.back() = ']';
    text += ",\"rows\":[";
    for (int i = 0; i < 3'000; ++i) {
        const std::string number = std::to_string(i);
        text.append("{\"id\":").append(number).append(",\"name\":\"").append(kLong).append(number);
        text.append("\",\"tags\":[[").append(number).append("],[\"").append(kLong).append("\"]]},");
    }
    text.back() = ']';
    text += "}";

    // Parsed on one thread, read and freed on another.
    JSON value;
    std::thread([&] { value = JSON::parse(text).value(); }).join();
    const JSON::Array& numbers = *value["numbers"].ifArray();
    ASSERT_EQ(numbers.size(), 20'000u);
    EXPECT_EQ(numbers[19'999].integer(), 19'999);
    const JSON::Array& rows = *value["rows"].ifArray();
    ASSERT_EQ(rows.size(), 3'000u);
    EXPECT_EQ(rows[2'999]["name"].string(), kLong + "2999");
    EXPECT_EQ(rows[1'234]["tags"][1][0].string(), kLong);
    const JSON copy = value;
    std::thread([moved = std::move(value)]() mutable { moved = JSON(); }).join();
    EXPECT_EQ(copy["rows"][17]["tags"][0][0].integer(), 17);
    EXPECT_EQ(JSON::parse(text).value(), copy);
}

}  // namespace
}  // namespace qf
