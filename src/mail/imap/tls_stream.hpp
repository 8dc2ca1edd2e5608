#pragma once
// A TCP connection with implicit TLS, read and write time-outs, and 8192-byte buffers both ways.
// Trust: the system's roots (OpenSSL's default paths, so SSL_CERT_FILE names another bundle),
// TLS 1.2 and 1.3 only, the peer's host name (or IP address) checked, SNI sent for names.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mail/imap/failure.hpp"

namespace quorvel::mail::imap {

struct Timeouts {
  std::chrono::milliseconds connect{15'000};
  std::chrono::milliseconds read{120'000};
  std::chrono::milliseconds write{30'000};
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

  // Up to kStreamBuffer bytes read from the connection (blocking up to the read time-out); an Io
  // failure when it times out, fails or the peer has closed the connection.
  Expected<std::string_view> read_some();
  // Buffers `bytes`, sending whenever the buffer fills.
  Expected<void> write(std::string_view bytes);
  Expected<void> flush();

  struct Impl;

 private:
  explicit TlsStream(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel::mail::imap
