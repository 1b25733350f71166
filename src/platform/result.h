// Errors are values: a helper answers a value or an error text, never throws.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace kestrale {

// An error text, or none. The texts of the operating system and the network are
// kept as they are: they reach the player unchanged or behind a French prefix.
class Status {
 public:
  Status() = default;
  static Status Error(std::string text) { return Status(std::move(text)); }
  bool ok() const { return !error_.has_value(); }
  const std::string& error() const { return *error_; }

 private:
  explicit Status(std::string text) : error_(std::move(text)) {}
  std::optional<std::string> error_;
};

template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Status error) : error_(std::move(error)) {}  // NOLINT: must hold an error
  static Result Error(std::string text) { return Result(Status::Error(std::move(text))); }

  bool ok() const { return value_.has_value(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T* operator->() { return &*value_; }
  const std::string& error() const { return error_.error(); }
  const Status& status() const { return error_; }

 private:
  std::optional<T> value_;
  Status error_;
};

}  // namespace kestrale
