// Reading the three standard JSON documents into our JSON value, nlohmann::json
// and RapidJSON's DOM; printing twitter.json with ours and nlohmann's dump.

#include <optional>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <simdjson.h>

#include "api/core/json.h"
#include "support/temp_home.h"

namespace {

// Times parsing three data files into qf::JSON, nlohmann::json, a RapidJSON Document and
// simdjson's DOM, and serialising twitter.json with qf::JSON::description and nlohmann's dump.
// Parse cases take the file's index as argument 0 to 2, fetch its text through document(), which
// caches each file for the whole process, and label the run with the file name. Stringify cases
// parse once outside the loop and time only the output. Every case reports throughput as
// iterations times a byte count.
const char* const kFiles[] = {"twitter.json", "citm_catalog.json", "canada.json"};

// The document kFiles[index] from bench/data; null, with the
// benchmark skipped, when it cannot be read.
const std::string* document(benchmark::State& state, std::int64_t index) {
    // One cache slot per kFiles entry, so index must be 0 to 2; a failed read leaves its slot
    // empty, so the next benchmark asking for it reads again and is skipped again.
    static std::optional<std::string> texts[3];
    auto& text = texts[index];
    if (!text) {
        try {
            text = qf::test::readFile(qf::test::benchDataDir() / kFiles[index]);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return nullptr;
        }
    }
    return &*text;
}

// range(0) indexes kFiles, so only the parse cases, registered with DenseRange(0, 2), call this.
void setUp(benchmark::State& state) { state.SetLabel(kFiles[state.range(0)]); }

void finish(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void JSONParse_Ours(benchmark::State& state) {
    setUp(state);
    // The :: reaches the free function, which the local variable of the same name hides.
    const std::string* document = ::document(state, state.range(0));
    if (document == nullptr) {
        return;
    }
    const std::string& text = *document;
    for (auto _ : state) {
        auto value = qf::JSON::parse(text);
        // On failure the run is skipped with the parser's own message and the loop ends.
        if (!value) {
            state.SkipWithError(value.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    finish(state, text.size());
}
BENCHMARK(JSONParse_Ours)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void JSONParse_Nlohmann(benchmark::State& state) {
    setUp(state);
    const std::string* document = ::document(state, state.range(0));
    if (document == nullptr) {
        return;
    }
    const std::string& text = *document;
    for (auto _ : state) {
        // nlohmann reports malformed input by throwing, so nothing is checked inside the loop.
        auto value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    finish(state, text.size());
}
BENCHMARK(JSONParse_Nlohmann)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void JSONParse_RapidJSON(benchmark::State& state) {
    setUp(state);
    const std::string* document = ::document(state, state.range(0));
    if (document == nullptr) {
        return;
    }
    const std::string& text = *document;
    for (auto _ : state) {
        // A fresh Document in each iteration, so the timing includes building its DOM from
        // nothing.
        rapidjson::Document value;
        value.Parse(text.data(), text.size());
        if (value.HasParseError()) {
            state.SkipWithError("RapidJSON parse error");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    finish(state, text.size());
}
BENCHMARK(JSONParse_RapidJSON)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// For reference: simdjson's DOM alone, the reading under ours, without
// building a value.
void JSONParse_SimdjsonDOMOnly(benchmark::State& state) {
    setUp(state);
    const std::string* document = ::document(state, state.range(0));
    if (document == nullptr) {
        return;
    }
    const std::string& text = *document;
    // The parser is reused across iterations so its internal buffers are allocated once; root
    // refers into the parser's storage and is valid only until the next parse.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(text).get(root) != simdjson::SUCCESS) {
            state.SkipWithError("simdjson parse error");
            break;
        }
        benchmark::DoNotOptimize(root);
    }
    finish(state, text.size());
}
BENCHMARK(JSONParse_SimdjsonDOMOnly)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void JSONStringify_Ours(benchmark::State& state) {
    const std::string* document = ::document(state, 0);
    if (document == nullptr) {
        return;
    }
    // Parsed outside the loop; value() would throw if twitter.json did not parse.
    const qf::JSON value = qf::JSON::parse(*document).value();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = value.description();
        // Taken from the last iteration; the count of bytes is the output's size, not the input's.
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    // Set here because these cases have no file argument for setUp to read.
    state.SetLabel("twitter.json");
    finish(state, bytes);
}
BENCHMARK(JSONStringify_Ours)->Unit(benchmark::kMicrosecond);

void JSONStringify_NlohmannDump(benchmark::State& state) {
    const std::string* document = ::document(state, 0);
    if (document == nullptr) {
        return;
    }
    const nlohmann::json value = nlohmann::json::parse(*document);
    // With nlohmann's dump, -1 gives the compact form with no newlines and 2 indents each level by
    // two spaces.
    const int indent = static_cast<int>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = value.dump(indent);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetLabel("twitter.json");
    finish(state, bytes);
}
// dump() as is, and dump(2), the indented form closest to ours.
BENCHMARK(JSONStringify_NlohmannDump)->ArgName("indent")->Arg(-1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
