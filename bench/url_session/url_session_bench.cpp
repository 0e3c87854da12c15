// Request rate of the URL session against a plain libcurl easy-handle loop,
// both doing the same small GETs over one kept-alive loopback connection.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "platform/core/dispatch.h"
#include "platform/core/net/url_session.h"
#include "support/loopback/loopback_server.h"
#include "support/temp_home.h"

namespace {

// Served at /ping to both benchmarks, so each request made through the session or through curl
// receives the same small JSON body.
constexpr const char* kBody = R"({"ok":true,"items":[1,2,3],"text":"a small JSON answer"})";

// The server is built, given its one route and started on the first call only, because the
// function-local static runs its initializer once; both benchmarks then share the same running
// instance.
qf::test::LoopbackServer& server() {
    static auto instance = [] {
        auto s = std::make_unique<qf::test::LoopbackServer>();
        s->server().Get("/ping", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kBody, "application/json");
        });
        s->start();
        return s;
    }();
    return *instance;
}

// didComplete may run on a thread other than the benchmark's, so the completion count and failure
// flag are kept under the mutex, and waitFor is woken through the condition variable.
class WaitingDelegate : public qf::URLSessionDelegate {
public:
    void didReceiveData(qf::URLSession&, qf::URLSessionTask&, std::string_view data) override {
        bytes_ += data.size();
    }
    void didComplete(qf::URLSession&, qf::URLSessionTask&,
                     const std::optional<qf::URLError>& error) override {
        std::lock_guard lock(mutex_);
        // A failure sticks: once any task has failed, every later waitFor returns false.
        failed_ = failed_ || error.has_value();
        ++completed_;
        changed_.notify_all();
    }
    // Blocks until the running total of completions reaches count; it returns whether every
    // completion so far was free of errors.
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return completed_ >= count; });
        return !failed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t completed_ = 0;
    std::size_t bytes_ = 0;
    bool failed_ = false;
};

void BM_URLSessionGet(benchmark::State& state) {
    auto delegate = std::make_shared<WaitingDelegate>();
    auto session = qf::URLSession::make({}, delegate);
    const qf::URLRequest request(server().url("/ping"));
    std::size_t count = 0;
    for (auto _ : state) {
        session->dataTask(request)->resume();
        // completed_ only ever grows, so waiting for ++count waits for exactly the task just
        // resumed: on the third iteration, for example, it returns once completed_ is at least 3.
        if (!delegate->waitFor(++count)) {
            state.SkipWithError("a request failed");
            break;
        }
    }
    session->finishTasksAndInvalidate();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
// The requests complete on other threads, so wall-clock time is measured rather than the CPU time
// of the benchmark's thread.
BENCHMARK(BM_URLSessionGet)->UseRealTime();

// Returning the full byte count tells libcurl the data was consumed; any other value would make it
// abort the transfer.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

void BM_CurlEasyLoopGet(benchmark::State& state) {
    // One handle is reused for every perform, so libcurl can keep the loopback connection open
    // between requests.
    CURL* handle = curl_easy_init();
    const std::string url = server().url("/ping");
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    for (auto _ : state) {
        if (curl_easy_perform(handle) != CURLE_OK) {
            state.SkipWithError("a request failed");
            break;
        }
    }
    curl_easy_cleanup(handle);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_CurlEasyLoopGet)->UseRealTime();

}  // namespace
