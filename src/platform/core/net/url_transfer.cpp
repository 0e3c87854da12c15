#include "platform/core/net/url_transfer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "platform/core/ascii.h"
#include "platform/core/net/curl_engine.h"
#include "platform/core/net/url_session_internals.h"

namespace qf {
namespace {

constexpr long kMaxRedirects = 16;
constexpr long kUploadBufferSize = long{512} * 1024;
// Received bytes that may wait for the delegate queue: past this the transfer
// stops reading (the server's sending then waits on the connection) until
// the delegate has taken all but kResumeBelow of them.
constexpr std::int64_t kBacklogLimit = std::int64_t{1024} * 1024;
constexpr std::int64_t kResumeBelow = std::int64_t{256} * 1024;

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// A token as HTTP defines it (method and field names).
bool isToken(std::string_view text) {
    static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               extra.find(c) != std::string_view::npos;
    });
}

bool isFieldValue(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::int64_t nanosecondsNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(dispatchClock()->now().time_since_epoch())
        .count();
}

URLError errorFromCurl(CURLcode result, const std::string& url, const char* detail) {
    int code = URLError::unknown;
    switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: code = URLError::badURL; break;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST: code = URLError::cannotFindHost; break;
    case CURLE_COULDNT_CONNECT: code = URLError::cannotConnectToHost; break;
    case CURLE_OPERATION_TIMEDOUT: code = URLError::timedOut; break;
    case CURLE_HTTP2:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2_STREAM: code = URLError::networkConnectionLost; break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT: code = URLError::secureConnectionFailed; break;
    case CURLE_PEER_FAILED_VERIFICATION: code = URLError::serverCertificateUntrusted; break;
    default: break;
    }
    const std::string text = (detail != nullptr && *detail != '\0') ? detail : curl_easy_strerror(result);
    return URLError::make(code, url, text);
}

// Fails a running task with URLError::timedOut once nothing has moved for timeout.
void scheduleIdleCheck(std::weak_ptr<URLSessionTask> task,
                       std::shared_ptr<std::atomic<std::int64_t>> lastProgress, Duration timeout,
                       Duration after) {
    DispatchQueue::global(QoS::utility)
        ->asyncAfter(after, [task = std::move(task), lastProgress, timeout]() mutable {
            // On a global queue.
            auto strong = task.lock();
            if (!strong || URLSessionTaskInternals::of(*strong).isFinished()) {
                return;
            }
            const Duration idle(nanosecondsNow() - lastProgress->load());
            if (idle >= timeout) {
                URLSessionTaskInternals::finish(
                    strong, URLError::make(URLError::timedOut, strong->originalRequest().url,
                                           "no data moved within the idle time-out"));
                return;
            }
            scheduleIdleCheck(std::move(task), std::move(lastProgress), timeout, timeout - idle);
        });
}

}  // namespace

struct URLTransfer::ReceiveBacklog {
    std::atomic<std::int64_t> bytes{0};
    std::atomic<bool> paused{false};  // the transfer stopped reading
};

namespace {

// Held by one data delivery: gives its bytes back to the backlog when the
// delivery is done with (or dropped), and wakes the engine, which resumes a
// paused transfer once its delegate has caught up. Delegate queue, or
// wherever the delivery dies.
class ReceiveCredit {
public:
    ReceiveCredit(std::shared_ptr<URLTransfer::ReceiveBacklog> backlog, std::int64_t bytes,
                  std::shared_ptr<std::atomic<std::int64_t>> lastProgress)
        : backlog_(std::move(backlog)), bytes_(bytes), lastProgress_(std::move(lastProgress)) {
        backlog_->bytes.fetch_add(bytes_);
    }
    ReceiveCredit(const ReceiveCredit&) = delete;
    ReceiveCredit& operator=(const ReceiveCredit&) = delete;
    ~ReceiveCredit() {
        // Data the delegate takes counts as progress: a slow delegate does
        // not make a paused transfer look idle.
        lastProgress_->store(nanosecondsNow());
        const std::int64_t left = backlog_->bytes.fetch_sub(bytes_) - bytes_;
        if (left < kResumeBelow && backlog_->paused.load()) {
            net::CurlEngine::shared().wake();
        }
    }

private:
    std::shared_ptr<URLTransfer::ReceiveBacklog> backlog_;
    std::int64_t bytes_;
    std::shared_ptr<std::atomic<std::int64_t>> lastProgress_;
};

}  // namespace

URLTransfer::URLTransfer(std::shared_ptr<URLSessionTask> task)
    : task_(std::move(task)),
      lastProgress_(std::make_shared<std::atomic<std::int64_t>>(0)),
      backlog_(std::make_shared<ReceiveBacklog>()) {
    const auto& state = URLSessionTaskInternals::of(*task_);
    url_ = state.request.url;
    caFile_ = state.caFile;
    idleTimeout_ = std::chrono::duration_cast<Duration>(state.idleTimeout);
    if (idleTimeout_ <= Duration::zero()) {
        idleTimeout_ = std::chrono::seconds(60);
    }
}

URLTransfer::~URLTransfer() = default;

bool URLTransfer::isFinished() const { return !task_ || URLSessionTaskInternals::of(*task_).isFinished(); }

std::optional<URLError> URLTransfer::prepare(net::CurlEasyPtr reusable) {
    net::CurlUrlPtr parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url_.c_str(), 0) != CURLUE_OK) {
        return URLError::make(URLError::badURL, url_, "the URL cannot be parsed");
    }
    char* rawScheme = nullptr;
    char* rawHost = nullptr;
    curl_url_get(parsed.get(), CURLUPART_SCHEME, &rawScheme, 0);
    const net::CurlStringPtr scheme(rawScheme);
    curl_url_get(parsed.get(), CURLUPART_HOST, &rawHost, 0);
    const net::CurlStringPtr host(rawHost);
    if (!scheme || !(equalsIgnoringCase(scheme.get(), "http") || equalsIgnoringCase(scheme.get(), "https"))) {
        return URLError::make(URLError::badURL, url_, "only http and https URLs are supported");
    }
    if (!host || *host == '\0') {
        return URLError::make(URLError::badURL, url_, "the URL names no host");
    }
    if (!isToken(task_->originalRequest().httpMethod)) {
        return URLError::make(URLError::badURL, url_, "the request method is not a valid token");
    }
    easy_ = reusable ? std::move(reusable) : net::CurlEasyPtr(curl_easy_init());
    if (!easy_) {
        return URLError::make(URLError::unknown, url_, "the transfer could not be created");
    }
    CURL* h = easy_.get();
    curl_easy_setopt(h, CURLOPT_URL, url_.c_str());
    // No TLS session outlives its transfer (a reused handle would otherwise
    // resume one without checking the server's certificate again).
    curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText_);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request begun over https never goes on in clear text: a redirect
    // elsewhere than https ends it (complete()).
    secure_ = equalsIgnoringCase(scheme.get(), "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure_ ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_NOPROXY, URLSessionTaskInternals::of(*task_).noProxy.c_str());
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile_.empty()) {
        // The extra authority joins the system store of each new connection.
        curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &URLTransfer::onTLSContext);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, this);
    }
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &URLTransfer::onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &URLTransfer::onWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &URLTransfer::onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &URLTransfer::onRequestReady);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, this);
    if (auto error = configureBody()) {
        return error;
    }
    return configureHeaders();
}

std::optional<URLError> URLTransfer::configureBody() {
    const auto& state = URLSessionTaskInternals::of(*task_);
    const std::string& method = state.request.httpMethod;
    CURL* h = easy_.get();
    if (method == "HEAD") {
        // A HEAD request carries no body, whatever the task was given.
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        return std::nullopt;
    }
    if (state.uploadBody && state.uploadBody->file) {
        std::error_code failed;
        const auto size = std::filesystem::file_size(*state.uploadBody->file, failed);
        bodyFile_.reset(std::fopen(state.uploadBody->file->c_str(), "rb"));
        if (failed || !bodyFile_) {
            return URLError::make(URLError::unknown, url_, "the file to upload cannot be read");
        }
        bodySize_ = static_cast<curl_off_t>(size);
    } else if (state.uploadBody) {
        static const std::string noBytes;
        bodyBytes_ = state.uploadBody->bytes ? state.uploadBody->bytes.get() : &noBytes;
        bodySize_ = static_cast<curl_off_t>(bodyBytes_->size());
    } else if (state.request.httpBody) {
        bodyBytes_ = &*state.request.httpBody;
        bodySize_ = static_cast<curl_off_t>(bodyBytes_->size());
    }

    if (bodySize_ >= 0) {
        // A body of up to this size goes out in one engine round (one read,
        // one progress report) rather than in 64 kB pieces.
        curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, bodySize_);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &URLTransfer::onRead);
        curl_easy_setopt(h, CURLOPT_READDATA, this);
        curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &URLTransfer::onSeek);
        curl_easy_setopt(h, CURLOPT_SEEKDATA, this);
    } else if (method == "POST" || method == "PUT" || method == "PATCH") {
        // A method that expects content goes out with an empty body
        // ("Content-Length: 0"), so that no server waits for one.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    // libcurl names a request with a body POST and one without GET: any other
    // method (a GET with a body included) is named explicitly.
    const bool namedByCurl = method == "POST" || (method == "GET" && bodySize_ < 0);
    if (!namedByCurl) {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    return std::nullopt;
}

std::optional<URLError> URLTransfer::configureHeaders() {
    const auto& fields = task_->originalRequest().allHTTPHeaderFields;
    bool hasContentType = false;
    for (const auto& [name, value] : fields) {
        if (!isToken(name) || !isFieldValue(value) || equalsIgnoringCase(name, "Content-Length") ||
            equalsIgnoringCase(name, "Expect")) {
            continue;
        }
        hasContentType = hasContentType || equalsIgnoringCase(name, "Content-Type");
        std::string line = name + (value.empty() ? ";" : ": ");
        line += value;
        if (!net::appendHeader(headers_, line.c_str())) {
            return URLError::make(URLError::unknown, url_, "out of memory for the header fields");
        }
    }
    // No "Expect: 100-continue"; no form content type that the request did not ask for.
    bool added = net::appendHeader(headers_, "Expect:");
    if (!hasContentType) {
        added = added && net::appendHeader(headers_, "Content-Type:");
    }
    if (!added) {
        return URLError::make(URLError::unknown, url_, "out of memory for the header fields");
    }
    curl_easy_setopt(easy_.get(), CURLOPT_HTTPHEADER, headers_.get());
    return std::nullopt;
}

void URLTransfer::armWatchdog() {
    noteProgress();
    scheduleIdleCheck(task_, lastProgress_, idleTimeout_, idleTimeout_);
}

void URLTransfer::noteProgress() { lastProgress_->store(nanosecondsNow()); }

void URLTransfer::reportSent(curl_off_t uploaded) {
    if (bodySize_ < 0 || uploaded == reportedSent_) {
        return;
    }
    if (uploaded < reportedSent_) {  // the body was rewound (a redirect resends it)
        reportedSent_ = uploaded;
        return;
    }
    const std::int64_t sent = uploaded - reportedSent_;
    const std::int64_t total = uploaded;
    const std::int64_t expected = bodySize_;
    reportedSent_ = uploaded;
    URLSessionTaskInternals::post(task_, [sent, total, expected](URLSessionDelegate& delegate,
                                                                 URLSession& session, URLSessionTask& task) {
        delegate.didSendBodyData(session, task, sent, total, expected);
    });
}

HTTPURLResponse URLTransfer::makeResponse() {
    HTTPURLResponse response;
    char* effective = nullptr;
    curl_easy_getinfo(easy_.get(), CURLINFO_EFFECTIVE_URL, &effective);
    response.url = effective != nullptr ? effective : url_;
    response.statusCode = block_.statusCode;
    for (const auto& [name, value] : block_.fields) {
        auto [at, inserted] = response.allHeaderFields.emplace(name, value);
        if (!inserted) {
            at->second.append(", ").append(value);
        }
    }
    if (const auto length = response.value("Content-Length")) {
        const std::string_view digits = trim(*length);
        if (!digits.empty() && digits.size() <= 18 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            response.expectedContentLength = std::stoll(std::string(digits));
        }
    }
    return response;
}

void URLTransfer::deliverResponseIfReady() {
    if (responseDelivered_ || !block_.complete) {
        return;
    }
    responseDelivered_ = true;
    URLSessionTaskInternals::postResponse(task_, makeResponse());
}

std::size_t URLTransfer::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    // Engine thread.
    auto& transfer = *static_cast<URLTransfer*>(self);
    const std::size_t length = size * count;
    transfer.noteProgress();
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    HeaderBlock& block = transfer.block_;
    if (line.substr(0, 5) == "HTTP/") {
        block = HeaderBlock{};
        const std::size_t space = line.find(' ');
        if (space != std::string_view::npos && line.size() >= space + 4) {
            const std::string_view digits = line.substr(space + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                block.statusCode = std::stoi(std::string(digits));
            }
        }
    } else if (line.empty()) {
        // The end of an answer's header: 1xx answers are followed by another.
        block.complete = block.statusCode >= 200;
    } else if (line.front() == ' ' || line.front() == '\t') {
        if (!block.fields.empty()) {
            block.fields.back().second.append(" ").append(trim(line));
        }
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        block.fields.emplace_back(std::string(trim(line.substr(0, colon))),
                                  std::string(trim(line.substr(colon + 1))));
    }
    return length;
}

std::size_t URLTransfer::onWrite(char* data, std::size_t size, std::size_t count, void* self) {
    // Engine thread.
    auto& transfer = *static_cast<URLTransfer*>(self);
    const std::size_t length = size * count;
    transfer.noteProgress();
    transfer.deliverResponseIfReady();
    if (length == 0) {
        return 0;
    }
    ReceiveBacklog& backlog = *transfer.backlog_;
    if (backlog.bytes.load() >= kBacklogLimit) {
        // Paused first, then looked at again: a delegate that caught up in
        // between either sees the pause and wakes the engine, or is seen here.
        backlog.paused.store(true);
        if (backlog.bytes.load() >= kBacklogLimit) {
            return CURL_WRITEFUNC_PAUSE;  // libcurl offers the same bytes again on resume
        }
        backlog.paused.store(false);
    }
    auto credit = std::make_shared<const ReceiveCredit>(transfer.backlog_, static_cast<std::int64_t>(length),
                                                        transfer.lastProgress_);
    URLSessionTaskInternals::post(
        transfer.task_, [bytes = std::string(data, length), credit = std::move(credit)](
                            URLSessionDelegate& delegate, URLSession& session, URLSessionTask& task) {
            delegate.didReceiveData(session, task, bytes);
        });
    return length;
}

void URLTransfer::resumeIfCaughtUp() {
    // Engine thread.
    if (easy_ && backlog_->bytes.load() < kResumeBelow && backlog_->paused.exchange(false)) {
        noteProgress();
        curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
    }
}

std::size_t URLTransfer::onRead(char* data, std::size_t size, std::size_t count, void* self) {
    // Engine thread.
    auto& transfer = *static_cast<URLTransfer*>(self);
    const std::size_t room = size * count;
    transfer.noteProgress();
    std::size_t produced = 0;
    if (transfer.bodyFile_) {
        produced = std::fread(data, 1, room, transfer.bodyFile_.get());
        if (produced == 0 && std::ferror(transfer.bodyFile_.get()) != 0) {
            return CURL_READFUNC_ABORT;
        }
    } else if (transfer.bodyBytes_ != nullptr) {
        const auto remaining = static_cast<std::size_t>(transfer.bodySize_ - transfer.bodyOffset_);
        produced = std::min(room, remaining);
        std::memcpy(data, transfer.bodyBytes_->data() + transfer.bodyOffset_, produced);
    }
    transfer.bodyOffset_ += static_cast<curl_off_t>(produced);
    return produced;
}

int URLTransfer::onSeek(void* self, curl_off_t offset, int origin) {
    // Engine thread.
    auto& transfer = *static_cast<URLTransfer*>(self);
    if (origin != SEEK_SET || offset < 0 || offset > transfer.bodySize_) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    if (transfer.bodyFile_ && ::fseeko(transfer.bodyFile_.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
        return CURL_SEEKFUNC_FAIL;
    }
    transfer.bodyOffset_ = offset;
    return CURL_SEEKFUNC_OK;
}

int URLTransfer::onProgress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    // Engine thread.
    auto& transfer = *static_cast<URLTransfer*>(self);
    if (downloaded != transfer.lastDownloaded_ || uploaded != transfer.lastUploaded_) {
        transfer.noteProgress();
        transfer.lastDownloaded_ = downloaded;
        transfer.lastUploaded_ = uploaded;
    }
    transfer.reportSent(uploaded);
    return 0;
}

CURLcode URLTransfer::onTLSContext(CURL*, void* context, void* self) {
    // Engine thread, while a new TLS connection is set up.
    const auto& transfer = *static_cast<URLTransfer*>(self);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
    if (store == nullptr || X509_STORE_load_file(store, transfer.caFile_.c_str()) != 1) {
        ERR_clear_error();
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

int URLTransfer::onRequestReady(void* self, char*, char*, int, int) {
    // Engine thread, each time a request is about to go out on a connection.
    // When the answer to a request is lost on a reused connection, libcurl
    // sends the same request again on a new one. A request may be signed with
    // a nonce the server accepts once, and may have taken effect already: it
    // goes out once per hop, and a lost answer ends the transfer, so that the
    // caller decides whether to send it again.
    auto& transfer = *static_cast<URLTransfer*>(self);
    long hop = 0;
    curl_easy_getinfo(transfer.easy_.get(), CURLINFO_REDIRECT_COUNT, &hop);
    if (hop == transfer.sentHop_) {
        transfer.resendRefused_ = true;
        return CURL_PREREQFUNC_ABORT;
    }
    transfer.sentHop_ = hop;
    return CURL_PREREQFUNC_OK;
}

void URLTransfer::complete(CURLcode result) {
    // Engine thread, with the transfer already off the multi handle.
    if (!task_) {
        return;
    }
    {
        auto& state = URLSessionTaskInternals::of(*task_);
        std::lock_guard lock(state.mutex);
        state.transfer.reset();  // nothing left for the engine to remove
    }
    if (result == CURLE_ABORTED_BY_CALLBACK && resendRefused_) {
        URLSessionTaskInternals::finish(
            task_, URLError::make(URLError::networkConnectionLost, url_,
                                  "the connection closed before the answer; the request is not sent again"));
        return;
    }
    if (result == CURLE_UNSUPPORTED_PROTOCOL && secure_) {
        // The first URL's scheme was checked before it went out: libcurl
        // refused a redirect, and the address it refused is its effective URL.
        char* refused = nullptr;
        curl_easy_getinfo(easy_.get(), CURLINFO_EFFECTIVE_URL, &refused);
        URLSessionTaskInternals::finish(
            task_, URLError::make(URLError::secureConnectionRequired, url_,
                                  "redirected to " + std::string(refused != nullptr ? refused : "?") +
                                      ", which is not https; the request is not sent there"));
        return;
    }
    if (result != CURLE_OK) {
        URLSessionTaskInternals::finish(task_, errorFromCurl(result, url_, errorText_));
        return;
    }
    curl_off_t uploaded = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_SIZE_UPLOAD_T, &uploaded);
    reportSent(uploaded);
    deliverResponseIfReady();
    if (!responseDelivered_) {
        URLSessionTaskInternals::finish(
            task_, URLError::make(URLError::unknown, url_, "the server sent no HTTP answer"));
        return;
    }
    URLSessionTaskInternals::finish(task_, std::nullopt);
}

void URLTransfer::fail(URLError error) {
    if (task_) {
        URLSessionTaskInternals::finish(task_, std::move(error));
    }
}

void URLTransfer::abandon() {
    if (task_) {
        URLSessionTaskInternals::abandon(task_);
        task_.reset();
    }
}

}  // namespace qf
