#pragma once
// What can go wrong inside the IMAP client, as values the caller must look at. The texts the user
// reads are made from these once, where a command or a run reports them.
#include <string>
#include <utility>
#include <variant>

namespace quorvel::mail::imap {

enum class FailureKind {
  Resolve,    // the resolver failed
  NoAddress,  // the resolver answered no address
  Connect,    // TCP connection refused, unreachable or timed out
  TlsSetup,   // the TLS client could not be created
  Handshake,  // the TLS handshake failed (certificate, host name, protocol)
  Io,         // a read or write failed, timed out, or the server closed the connection
  Protocol,   // the server's bytes are not an IMAP response we can read
  Rejected,   // the server completed the command with NO or BAD (or said BYE)
};

struct Failure {
  FailureKind kind = FailureKind::Io;
  std::string cause;  // the system's, the TLS layer's or the client's own description
};

// A value or a Failure.
template <typename T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Expected(Failure failure) : data_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T& operator*() & { return value(); }
  T* operator->() { return &value(); }
  const Failure& failure() const { return std::get<1>(data_); }

 private:
  std::variant<T, Failure> data_;
};

template <>
class [[nodiscard]] Expected<void> {
 public:
  Expected() = default;
  Expected(Failure failure) : failure_(std::move(failure)), failed_(true) {}
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Failure& failure() const { return failure_; }

 private:
  Failure failure_;
  bool failed_ = false;
};

inline Failure fail(FailureKind kind, std::string cause) { return Failure{kind, std::move(cause)}; }

}  // namespace quorvel::mail::imap
