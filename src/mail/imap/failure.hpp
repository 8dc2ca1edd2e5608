#pragma once
// What can go wrong inside the IMAP client, as values the caller must look at. The texts the user
// reads are made from these once, where a command or a run reports them.
#include <string>
#include <utility>

#include "records/result.hpp"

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
using Expected = Result<T, Failure>;

inline Failure fail(FailureKind kind, std::string cause) { return Failure{kind, std::move(cause)}; }

}  // namespace quorvel::mail::imap
