#pragma once

// A value or the MediaError that prevented it.

#include <utility>
#include <variant>

#include "video/media/media_error.h"

namespace qf::media {

template <class T>
class Result {
public:
    Result(T value) : storage_(std::move(value)) {}           // NOLINT: implicit by design
    Result(MediaError error) : storage_(std::move(error)) {}  // NOLINT

    bool ok() const { return storage_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(storage_); }
    const T& value() const { return std::get<0>(storage_); }
    const MediaError& error() const { return std::get<1>(storage_); }

private:
    std::variant<T, MediaError> storage_;
};

}  // namespace qf::media
