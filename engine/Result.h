/*
 * Holds a value or an error message; the optional alone decides which, so a failure with an empty
 * message still counts as a failure.
 */
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace voxarel {

/// A value, or the message that says why there is none.
template <class T> class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    static Result failure(std::string message) {
        Result r;
        r.error_ = std::move(message);
        return r;
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Needs ok(): reading the value of a failure is undefined behaviour, here and in the operators
    // below.
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    /// Empty when ok().
    const std::string& error() const { return error_; }

private:
    Result() = default;
    std::optional<T> value_;
    std::string error_;
};

} // namespace voxarel
