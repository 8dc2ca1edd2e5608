#pragma once
// A TCP connection with implicit TLS, read and write time-outs, and 8192-byte buffers both ways.
// Trust: the system's roots (OpenSSL's default paths, so SSL_CERT_FILE names another bundle),
// TLS 1.2 and 1.3 only, the peer's host name (or IP address) checked, SNI sent for names.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mail/imap/failure.hpp"

namespace quorvel::mail::imap {

struct Timeouts {
  std::chrono::milliseconds connect{15'000};
  std::chrono::milliseconds read{120'000};
  std::chrono::milliseconds write{30'000};
  // The whole of one reply (and of the TLS handshake), however the server spaces its bytes out.
  std::chrono::milliseconds reply{120'000};
  // Each byte of a literal received moves the reply's deadline on by its share of this rate (up to
  // the reply's time from now): a message that keeps coming at least this fast (1 KiB/s, below any
  // link in use) always arrives, whatever its size; a reply ends in time only when the server stalls.
  std::uint64_t literal_rate_floor = 1024;
};

inline constexpr std::size_t kStreamBuffer = 8192;

class TlsStream {
 public:
  // Resolves (host, port), connects to the first address only, and completes the TLS handshake
  // expecting `host`. Failure kinds: Resolve, NoAddress, Connect, TlsSetup, Handshake.
  static Expected<std::unique_ptr<TlsStream>> open(const std::string& host, std::uint16_t port,
                                                   const Timeouts& timeouts);
  ~TlsStream();
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  // Up to kStreamBuffer bytes read from the connection (blocking up to the read time-out and the
  // deadline); an Io failure when it times out, fails or the peer has closed the connection.
  Expected<std::string_view> read_some();
  // No read goes past `deadline` (none: only the read time-out bounds them).
  void set_deadline(std::optional<std::chrono::steady_clock::time_point> deadline);
  // Whether the last failed read failed because the deadline had come.
  bool past_deadline() const;
  // Buffers `bytes`, sending whenever the buffer fills.
  Expected<void> write(std::string_view bytes);
  Expected<void> flush();

  struct Impl;

 private:
  explicit TlsStream(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel::mail::imap
