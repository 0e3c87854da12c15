// A 30 MB upload through TwitterUploader to the loopback fake service, against
// the same request sequence with the same bodies sent by a plain libcurl loop
// in the same process. Both sign every request with the same OAuthClient, and
// the fake checks every signature. Counters: megabytes per second, the most
// memory one upload held at once, and the process's peak resident size.
// BM_BareSessionAppends chains the same APPEND bodies through a bare URLSession
// delegate: the share of the time that the session itself takes.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include "accounts/multipart_body.h"
#include "accounts/twitter_uploader.h"
#include "accounts/upload_movie.h"
#include "api/core/json.h"
#include "api/core/oauth_client.h"
#include "api/core/twitter_url.h"
#include "bench_main.h"
#include "platform/core/dispatch.h"
#include "support/media_upload/fake_media_service.h"
#include "support/temp_home.h"

namespace {

using namespace qf;

constexpr std::size_t fileSize = std::size_t{30} * 1024 * 1024;
constexpr const char* consumerKey = "QfBenchConsumerKey0000000";
constexpr const char* consumerSecret = "QfBenchConsumerSecret00000000000000000000000000000";
constexpr const char* token = "42-QfBenchToken";
constexpr const char* tokenSecret = "QfBenchTokenSecret";

long peakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Bytes the allocator has handed out and not yet taken back, in megabytes.
double allocatedMegabytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Samples the allocated bytes every millisecond while it lives and keeps the
// highest value above the amount at its start: the memory one upload holds at
// its peak (the loopback server in the same process included).
class AllocationPeak {
public:
    AllocationPeak() : start_(allocatedMegabytes()), peak_(start_), thread_([this] { sample(); }) {}
    ~AllocationPeak() { stop(); }
    double stop() {
        if (thread_.joinable()) {
            running_ = false;
            thread_.join();
        }
        return peak_ - start_;
    }

private:
    void sample() {
        while (running_) {
            peak_ = std::max(peak_, allocatedMegabytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    double start_;
    double peak_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

const std::filesystem::path& movie() {
    static const std::filesystem::path path = test::writeMovie(fileSize, "bench-movie.mp4");
    return path;
}

// The fake keeps no media and no request bodies, only what it checks the
// protocol with: the memory counted is the client's (and the transient
// buffers of the server's requests).
std::unique_ptr<test::FakeMediaService> makeFake() {
    test::MediaUploadScript script;
    script.keepMedia = false;
    auto fake = std::make_unique<test::FakeMediaService>(std::move(script));
    fake->service().setRecordContents(false);
    fake->service().addConsumer(consumerKey, consumerSecret);
    fake->service().addToken(token, tokenSecret);
    return fake;
}

std::shared_ptr<OAuthClient> makeClient() {
    return std::make_shared<OAuthClient>(consumerKey, consumerSecret, token, tokenSecret);
}

void finishRun(benchmark::State& state, double uploadPeak) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fileSize));
    // The most memory one upload held at once, and the process's peak resident size.
    state.counters["upload_peak_MB"] = uploadPeak;
    state.counters["process_peak_MB"] = static_cast<double>(peakResidentKilobytes()) / 1024.0;
}

void BM_Uploader(benchmark::State& state) {
    movie();
    auto fake = makeFake();
    const auto client = makeClient();
    double uploadPeak = 0;
    for (auto _ : state) {
        AllocationPeak peak;
        auto uploader = TwitterUploader::make(client);
        std::optional<TwitterUploadResult> result;
        uploader->upload(movie(), "benchmark", nullptr,
                         [&result](const TwitterUploadResult& r) { result = r; });
        if (!RunLoop::runUntil([&] { return result.has_value(); }, std::chrono::minutes(2)) ||
            !result->succeeded()) {
            state.SkipWithError("upload failed");
            break;
        }
        uploadPeak = std::max(uploadPeak, peak.stop());
    }
    finishRun(state, uploadPeak);
}

// ---- the plain libcurl loop ------------------------------------------------

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One POST on the reused handle; returns the answer's body.
std::string post(CURL* easy, const std::string& url, const std::string& authorization,
                 const std::string& contentType, const std::string& body) {
    HeaderList headers;
    curl_slist* list = nullptr;
    list = curl_slist_append(list, ("Authorization: " + authorization).c_str());
    list = curl_slist_append(list, ("Content-Type: " + contentType).c_str());
    list = curl_slist_append(list, "Expect:");
    headers.reset(list);
    std::string answer;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
    if (curl_easy_perform(easy) != CURLE_OK) {
        throw std::runtime_error("transfer failed");
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
        throw std::runtime_error("HTTP " + std::to_string(status) + " " + answer);
    }
    return answer;
}

constexpr const char* formType = "application/x-www-form-urlencoded; charset=utf-8";

std::string uploadURL() { return baseURL(TwitterURL::upload) + "media/upload.json"; }

// INIT for `totalBytes` bytes on the plain libcurl handle; returns the media id.
std::string initMedia(CURL* easy, OAuthClient& client, std::size_t totalBytes) {
    const auto url = uploadURL();
    const Parameters init{{"command", std::string("INIT")},
                          {"media_category", std::string("amplify_video")},
                          {"media_type", std::string("video/mp4")},
                          {"total_bytes", std::to_string(totalBytes)}};
    const auto answer = post(easy, url, client.authorizationHeader(HTTPMethodType::POST, url, init, false),
                             formType, urlEncodedQueryString(init));
    return *JSON::fromData(std::string_view(answer))["media_id_string"].string();
}

// The APPEND bodies of `contents` cut at the uploader's chunk size.
std::vector<std::shared_ptr<const std::string>> appendBodies(const std::string& mediaId,
                                                             const std::string& contents) {
    std::vector<std::shared_ptr<const std::string>> bodies;
    const auto size = static_cast<std::size_t>(TwitterUploader::chunkSize);
    for (std::size_t offset = 0, index = 0; offset < contents.size(); offset += size, ++index) {
        bodies.push_back(std::make_shared<const std::string>(
            appendRequestBody(mediaId, index, std::string_view(contents).substr(offset, size))));
    }
    return bodies;
}

void curlUpload(CURL* easy, OAuthClient& client) {
    const auto url = uploadURL();
    const std::string contents = test::readFile(movie());
    const auto mediaId = initMedia(easy, client, contents.size());
    const auto multipart = "multipart/form-data; boundary=" + std::string(uploadBoundary);
    for (const auto& body : appendBodies(mediaId, contents)) {
        post(easy, url, client.authorizationHeader(HTTPMethodType::POST, url, {}, true), multipart, *body);
    }
    const Parameters finalize{{"command", std::string("FINALIZE")}, {"media_id", mediaId}};
    post(easy, url, client.authorizationHeader(HTTPMethodType::POST, url, finalize, false), formType,
         urlEncodedQueryString(finalize));
    const auto tweetURL = baseURL(TwitterURL::api) + "statuses/update.json";
    const Parameters tweet{{"status", std::string("benchmark")}, {"media_ids", mediaId}};
    post(easy, tweetURL, client.authorizationHeader(HTTPMethodType::POST, tweetURL, tweet, false), formType,
         urlEncodedQueryString(tweet));
}

void BM_PlainCurlLoop(benchmark::State& state) {
    movie();
    auto fake = makeFake();
    const auto client = makeClient();
    Easy easy(curl_easy_init());
    double uploadPeak = 0;
    for (auto _ : state) {
        AllocationPeak peak;
        try {
            curlUpload(easy.get(), *client);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
        uploadPeak = std::max(uploadPeak, peak.stop());
    }
    finishRun(state, uploadPeak);
}

// The same APPEND bodies chained through a bare URLSession delegate: what the
// session itself costs, without the uploader's state machine.
class ChainDelegate : public URLSessionDelegate {
public:
    std::vector<std::shared_ptr<const std::string>> bodies;
    std::shared_ptr<OAuthClient> client;
    std::weak_ptr<URLSession> session;
    std::size_t next = 0;
    std::atomic<bool> done{false};

    void sendNext() {
        const auto url = uploadURL();
        URLRequest request(url, "POST");
        request.setValue(client->authorizationHeader(HTTPMethodType::POST, url, {}, true), "Authorization");
        request.setValue("multipart/form-data; boundary=" + std::string(uploadBoundary), "Content-Type");
        session.lock()->uploadTask(std::move(request), bodies[next++])->resume();
    }
    void didComplete(URLSession&, URLSessionTask&, const std::optional<URLError>&) override {
        if (next < bodies.size()) {
            sendNext();
        } else {
            done = true;
        }
    }
};

void BM_BareSessionAppends(benchmark::State& state) {
    auto fake = makeFake();
    const auto client = makeClient();
    // A media id the fake accepts, and the bodies, made once: the loop times
    // the session alone.
    const std::string contents = test::readFile(movie());
    Easy easy(curl_easy_init());
    const auto bodies = appendBodies(initMedia(easy.get(), *client, contents.size()), contents);
    for (auto _ : state) {
        auto delegate = std::make_shared<ChainDelegate>();
        delegate->client = client;
        delegate->bodies = bodies;
        auto session = URLSession::make(URLSessionConfiguration::defaultConfiguration(), delegate);
        delegate->session = session;
        delegate->sendNext();
        if (!RunLoop::runUntil([&] { return delegate->done.load(); }, std::chrono::minutes(2))) {
            state.SkipWithError("the appends did not finish within two minutes");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fileSize));
}

// The three run interleaved in random order by default, so that a busy
// machine's drift does not favour any of them.
const qf::bench::DefaultArgument interleave{"--benchmark_enable_random_interleaving=true"};

BENCHMARK(BM_BareSessionAppends)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(4)
    ->Repetitions(10);
BENCHMARK(BM_Uploader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4)->Repetitions(10);
BENCHMARK(BM_PlainCurlLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4)->Repetitions(10);

}  // namespace
