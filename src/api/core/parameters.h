#pragma once

// Request parameters and the text operations under the request signer and the
// HTTP layer: percent-encoding, encoded and plain query strings, the OAuth
// parameter filter, merging, and the form-encoded text parser. All of them are
// pure functions; they may run on any thread at the same time.

#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "api/core/bytes.h"

namespace qf {

// One parameter value: text, a number, a Boolean or raw data.
class ParameterValue {
public:
    using Storage = std::variant<std::string, std::int64_t, std::uint64_t, double, bool, Bytes>;

    ParameterValue() = default;  // the empty text
    ParameterValue(std::string text) : storage_(std::move(text)) {}
    ParameterValue(std::string_view text) : storage_(std::string(text)) {}
    ParameterValue(const char* text) : storage_(std::string(text)) {}
    template <std::signed_integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    ParameterValue(T number) : storage_(static_cast<std::int64_t>(number)) {}
    template <std::unsigned_integral T>
        requires(!std::same_as<T, bool>)
    ParameterValue(T number) : storage_(static_cast<std::uint64_t>(number)) {}
    template <std::floating_point T>
    ParameterValue(T number) : storage_(static_cast<double>(number)) {}
    template <class T>
        requires(std::same_as<T, bool>)
    ParameterValue(T flag) : storage_(flag) {}
    ParameterValue(Bytes data) : storage_(std::move(data)) {}

    const Storage& storage() const { return storage_; }

    // The value when it is text or raw data; null otherwise.
    const std::string* text() const { return std::get_if<std::string>(&storage_); }
    const Bytes* data() const { return std::get_if<Bytes>(&storage_); }
    Bytes* data() { return std::get_if<Bytes>(&storage_); }  // to move the bytes out

    // The default textual form: text unchanged, integers in decimal, Booleans
    // as true or false, doubles in their shortest exact form ("1.0", "0.5",
    // "1e+16"), raw data as "<count> bytes".
    std::string textForm() const;

    friend bool operator==(const ParameterValue&, const ParameterValue&) = default;

private:
    Storage storage_;
};

// A parameter map. Its iteration order (by key) is the order of every query
// string built from it; none of the operations below sorts anything further.
using Parameters = std::map<std::string, ParameterValue>;
// A map of texts, as parsed from a form-encoded body or a query.
using StringMap = std::map<std::string, std::string>;

// Percent-encodes the UTF-8 bytes of `text`. Only ASCII letters, digits and
// "-", ".", "_", "~" stay plain, and "[" and "]" unless `encodeBrackets`; every
// other byte becomes "%" and two upper-case hexadecimal digits. An existing
// "%" is encoded too.
std::string percentEncoded(std::string_view text, bool encodeBrackets = false);

// key=value pairs joined by "&", keys and values percent-encoded with their
// brackets encoded too (the service re-encodes parameters by RFC 3986 before
// it checks a signature, so plain brackets would break it).
std::string urlEncodedQueryString(const Parameters& parameters);

// key=value pairs joined by "&", with no encoding at all.
std::string queryString(const Parameters& parameters);

// Whether the key begins with "oauth_" (such parameters belong in the
// Authorization header).
bool isOAuthParameter(std::string_view key);

// The parameters without those whose key begins with "oauth_".
Parameters nonOAuthParameters(const Parameters& parameters);

// Both maps; on an equal key the value of `right` wins.
Parameters merged(const Parameters& left, const Parameters& right);

// Every key with the text form of its value.
StringMap stringifiedDictionary(const Parameters& parameters);

// Parses key=value&key=value. White space and line breaks before a key, an
// "=", a value and an "&" are skipped; nothing is decoded; a pair with an
// empty key or value is left out; a later key wins.
StringMap parametersFromQueryString(std::string_view text);

// Parses a query as a web form encodes it (application/x-www-form-urlencoded,
// as URLs that come back from the service's pages carry their values): the
// pairs of parametersFromQueryString, then each key and value decoded, "+" to
// a space and "%" with two hexadecimal digits to the byte they name (any
// other "%" stays as it is). Keys that decode alike keep one of their values.
StringMap parametersFromFormQuery(std::string_view text);

}  // namespace qf
