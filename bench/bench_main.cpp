/*
 * Runs the benchmarks inside a temporary home with libcurl set up. The defaults that
 * DefaultArgument objects register go in right after the program name. Teardown runs in reverse
 * order, with dispatch shut down first.
 */
#include "bench_main.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <vector>

#include "platform/core/dispatch.h"
#include "support/temp_home.h"

namespace qf::bench {
namespace {

// A function-local static exists before any namespace-scope DefaultArgument adds to it, whatever
// order the files' static objects are initialized in.
std::vector<char*>& defaultArguments() {
    static std::vector<char*> arguments;
    return arguments;
}

}  // namespace

DefaultArgument::DefaultArgument(const char* argument) {
    // The benchmark library takes mutable strings but only reads them.
    defaultArguments().push_back(const_cast<char*>(argument));
}

}  // namespace qf::bench

int main(int argc, char** argv) {
    qf::test::TempHome::install();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::vector<char*> arguments(argv, argv + argc);
    const auto& defaults = qf::bench::defaultArguments();
    // {prog, --x} with default --d becomes {prog, --d, --x}, so command-line arguments come later
    // and win.
    arguments.insert(arguments.begin() + (arguments.empty() ? 0 : 1), defaults.begin(), defaults.end());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    qf::shutdownDispatch();  // no dispatch task may outlive main()
    curl_global_cleanup();
    qf::test::TempHome::remove();
    return 0;
}
