#pragma once

// The main() that benchmark binaries built with qf_bench(... SHARED_MAIN)
// share: it runs the benchmarks inside a private temporary home, with libcurl
// set up, and stops the dispatch threads before static objects go.

namespace qf::bench {

// An argument the binary passes to the benchmark library before those of its
// command line (which can still override it). Define one at namespace scope:
//   const qf::bench::DefaultArgument interleave{"--benchmark_enable_random_interleaving=true"};
struct DefaultArgument {
    explicit DefaultArgument(const char* argument);
};

}  // namespace qf::bench
