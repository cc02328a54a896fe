#pragma once

#include <optional>
#include <string>
#include <utility>

namespace voxarel {

/// What kind of failure a message reports, for the code that decides what happens next: the
/// words are for the user, the kind for the program.
enum class Fault {
    Failed,      ///< could not be done: a file unreadable or unwritable, a value refused
    Truncated,   ///< a file or stream ends before what its header promises
    OutOfMemory, ///< the memory could not be had
    Write,       ///< an output could not be opened or written
    ReaderGone,  ///< nobody reads the output any more: whatever is written is lost
    Usage,       ///< the command asks for what cannot be: a video for a one-picture file
};

/// Why something failed: its kind and a message for the user.
struct Error {
    Fault fault = Fault::Failed;
    std::string message;
};

/// Success, or the error that says why not.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}
    Status(Fault fault, std::string message) : error_(Error{fault, std::move(message)}) {}
    /// A failure of kind Failed.
    static Status failed(std::string message) { return Status(Fault::Failed, std::move(message)); }

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    /// Empty when ok().
    const std::string& message() const {
        static const std::string none;
        return error_ ? error_->message : none;
    }
    /// Fault::Failed when ok(); ask ok() first.
    Fault fault() const { return error_ ? error_->fault : Fault::Failed; }
    bool is(Fault fault) const { return error_ && error_->fault == fault; }
    /// The error; only when !ok().
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

/// A value, or the error that says why there is none.
template <class T> class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Error error) : error_(std::move(error)) {}
    /// A failure of kind Failed.
    static Result failure(std::string message) {
        return failure(Fault::Failed, std::move(message));
    }
    static Result failure(Fault fault, std::string message) {
        return Result(Error{fault, std::move(message)});
    }
    /// The failure of a status that is not ok().
    static Result failure(const Status& status) { return Result(status.error()); }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    /// The message; empty when ok().
    const std::string& error() const { return error_.message; }
    /// The kind of failure; Fault::Failed when ok().
    Fault fault() const { return error_.fault; }
    bool is(Fault fault) const { return !ok() && error_.fault == fault; }
    /// The failure as a status; ok when ok().
    Status status() const { return ok() ? Status() : Status(error_); }

private:
    std::optional<T> value_;
    Error error_;
};

} // namespace voxarel
