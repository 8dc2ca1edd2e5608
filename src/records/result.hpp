#pragma once
// A value or an error: what every fallible operation of the back end returns. The error is an error
// text (`Error`) unless the module names a typed one (the IMAP client's failure, a pass's failed
// step), which the caller must look at and which becomes a text only where it is shown.
//
// A failed result converts to a result of any other value type with the same error, so that an
// error is handed up with `return failed;` and never re-wrapped by hand; a successful one converts
// only to a Result<void> (its value is dropped).
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quorvel {

struct Error {
  std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <typename T, typename E = Error>
class Result;

namespace result_detail {
template <typename E>
decltype(auto) text_of(const E& error) {
  if constexpr (std::is_same_v<E, Error>) {
    return (error.message);
  } else {
    return (error);
  }
}
}  // namespace result_detail

template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : data_(std::in_place_index<1>, std::move(error)) {}
  // From a failed result of another value type: its error.
  template <typename U>
    requires(!std::is_same_v<U, T>)
  Result(const Result<U, E>& failed) : data_(std::in_place_index<1>, failed.failure()) {}
  template <typename U>
    requires(!std::is_same_v<U, T>)
  Result(Result<U, E>&& failed) : data_(std::in_place_index<1>, std::move(failed).failure()) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& failure() const& { return std::get<1>(data_); }
  E&& failure() && { return std::get<1>(std::move(data_)); }
  // The error text of an `Error`; the error itself for any other type.
  decltype(auto) error() const { return result_detail::text_of(failure()); }

 private:
  std::variant<T, E> data_;
};

// Result<void>: success or an error.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)), failed_(true) {}
  // From a result of another value type: its error when it failed, else success.
  template <typename U>
  Result(const Result<U, E>& other) {
    if (!other.ok()) *this = Result(other.failure());
  }
  template <typename U>
  Result(Result<U, E>&& other) {
    if (!other.ok()) *this = Result(std::move(other).failure());
  }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& failure() const& { return error_; }
  E&& failure() && { return std::move(error_); }
  decltype(auto) error() const { return result_detail::text_of(failure()); }

 private:
  E error_{};
  bool failed_ = false;
};

// The one way to drop a result on purpose: for an outcome that changes nothing for the caller (a
// LOGOUT after the work is stored, a tuning pragma, a notification that could not be shown). The
// reason goes in a comment beside each use; a result that matters is handed up or shown instead.
template <typename T, typename E>
void ignore_outcome(const Result<T, E>&) {}

}  // namespace quorvel
