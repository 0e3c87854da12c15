/*
 * Ties libcurl's handles and C files to std::unique_ptr deleters that call the matching release
 * function, so each is freed once, by its owner; appendHeader grows a header list without leaving
 * it unowned.
 */
#pragma once

// Owning handles for libcurl's C types (private to the URL session).

#include <cstdio>
#include <memory>

#include <curl/curl.h>

namespace qf::net {

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlMultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct CurlSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};
struct FileDeleter {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

using CurlEasyPtr = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMultiPtr = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlSlistPtr = std::unique_ptr<curl_slist, CurlSlistDeleter>;
using CurlUrlPtr = std::unique_ptr<CURLU, CurlUrlDeleter>;
using CurlStringPtr = std::unique_ptr<char, CurlStringDeleter>;
using FilePtr = std::unique_ptr<std::FILE, FileDeleter>;

// Appends one line to a header list, keeping ownership in list.
inline bool appendHeader(CurlSlistPtr& list, const char* line) {
    // curl_slist_append returns the list head: the old pointer for a non-empty list, a new one for
    // an empty list, or null on failure with the list left untouched.
    curl_slist* grown = curl_slist_append(list.get(), line);
    if (grown == nullptr) {
        return false;
    }
    // Released first because reset with the pointer already held would free the very list that
    // grown still heads.
    static_cast<void>(list.release());
    list.reset(grown);
    return true;
}

}  // namespace qf::net
