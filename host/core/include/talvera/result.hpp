// Outcome values of host operations. Failures are plain texts, because every failure the page can
// see reaches it as a string; no exception crosses a public function of the core.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace talvera {

// Success, or a failure with its description.
class [[nodiscard]] Status {
  public:
    static Status success() { return Status{}; }
    static Status failure(std::string description) { return Status{std::move(description)}; }

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    // The failure's description; only meaningful when !ok().
    const std::string& error() const { return *error_; }

  private:
    Status() = default;
    explicit Status(std::string description) : error_(std::move(description)) {}
    std::optional<std::string> error_;
};

// A value, or a failure with its description.
template <typename T>
class [[nodiscard]] Result {
  public:
    static Result success(T value) { return Result{std::move(value), {}}; }
    static Result failure(std::string description) { return Result{{}, std::move(description)}; }
    // Carries a failed Status over into a Result of another type.
    static Result failure(const Status& status) { return failure(status.error()); }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    // The value; only meaningful when ok().
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    // The failure's description; only meaningful when !ok().
    const std::string& error() const { return error_; }

  private:
    Result(std::optional<T> value, std::string error)
        : value_(std::move(value)), error_(std::move(error)) {}
    std::optional<T> value_;
    std::string error_;
};

}  // namespace talvera
