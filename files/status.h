// How a step reports how it went, in both programs: success, or the reason it failed, as a
// text fit to follow a message's opening words ("... could not be written: <reason>").
//
//   Status Save(...) { if (...) return Fail("the disk is full"); return {}; }
//   Result<std::string> Load(...) { ...; return text; }
//   if (const Result<std::string> text = Load(...); !text.ok()) Say(text.reason());
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace orvane {

// A failure on its way to a Status or a Result.
struct Failure {
  std::string reason;
};

inline Failure Fail(std::string reason) { return Failure{std::move(reason)}; }

// Success, or the reason of a failure.
class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  Status(Failure failure) : failed_(true), reason_(std::move(failure.reason)) {}

  bool ok() const { return !failed_; }
  // Why it failed; "" on success.
  const std::string& reason() const { return reason_; }

 private:
  bool failed_ = false;
  std::string reason_;
};

// A value, or the reason there is none.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Failure failure) : reason_(std::move(failure.reason)) {}

  bool ok() const { return value_.has_value(); }
  const std::string& reason() const { return reason_; }
  // The value; only when ok().
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // Its success or failure without the value.
  Status status() const { return ok() ? Status() : Status(Fail(reason_)); }
  // The next step on the value: f(value) when there is one, else this failure, as whatever f
  // returns (a Status or a Result).
  template <typename F>
  auto AndThen(F&& f) const& -> std::invoke_result_t<F, const T&> {
    if (!ok()) return Fail(reason_);
    return std::forward<F>(f)(*value_);
  }

 private:
  std::optional<T> value_;
  std::string reason_;
};

namespace files {

// The system's text for an errno value: "Permission denied".
inline std::string SystemReason(int error) { return std::strerror(error); }

}  // namespace files

}  // namespace orvane
