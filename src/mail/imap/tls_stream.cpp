/*
 * Opens a TCP connection, runs TLS over it and moves plain bytes through fixed-size buffers.
 * OpenSSL reaches the socket through a custom BIO whose callbacks share one SocketIo with the
 * stream, so time-outs and errno values noted during a call are there when its failure text is
 * built. Reads wait in poll under both the read time-out and the deadline, while sends rely on the
 * socket's own send time-out. Written bytes stay in the out buffer until it fills or flush is
 * called, so a command has to be flushed before its reply is awaited.
 */
#include "mail/imap/tls_stream.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quorvel::mail::imap {

// The socket under the TLS layer. It sends with MSG_NOSIGNAL, so a peer that has gone away gives an
// error instead of SIGPIPE, and it keeps the errno of the last failed call for the error text.
struct SocketIo {
  int fd = -1;
  int last_errno = 0;
  std::chrono::milliseconds read_timeout{0};
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Set by the wait and cleared by read_some; it tells an expired deadline from an expired read
  // time-out, which both read "timed out" in the failure text.
  bool past_deadline = false;
};

namespace {

// A short send is returned as its count. An expired send time-out comes back as EAGAIN, and with
// no retry flag set OpenSSL reports it as a failed system call instead of asking to be called
// again.
int io_write(BIO* bio, const char* data, int length) {
  auto* io = static_cast<SocketIo*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  for (;;) {
    const ssize_t n = ::send(io->fd, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    io->last_errno = errno;
    return -1;
  }
}

// Waits until the socket can be read, for at most the read time-out and up to the deadline; false
// (last_errno set) when either came first.
bool wait_readable(SocketIo* io) {
  using std::chrono::steady_clock;
  const auto started = steady_clock::now();
  for (;;) {
    const auto now = steady_clock::now();
    // Measured from the start of the wait, so a signal or an early wake-up does not grant a fresh
    // time-out. With 120 s allowed, 50 s gone and the deadline 30 s away, the poll gets 30 s.
    auto wait = io->read_timeout - std::chrono::duration_cast<std::chrono::milliseconds>(now - started);
    if (io->deadline) {
      // Rounded up, so that 0.4 ms left still polls for 1 ms and only a deadline really reached
      // counts as past.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*io->deadline - now);
      if (left.count() <= 0) {
        io->past_deadline = true;
        io->last_errno = ETIMEDOUT;
        return false;
      }
      wait = std::min(wait, left);
    }
    if (wait.count() <= 0) {
      io->last_errno = EAGAIN;
      return false;
    }
    pollfd p{io->fd, POLLIN, 0};
    // Capped at an hour so the count fits poll's int; a longer wait just goes round the loop
    // again.
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(wait.count(), 3'600'000)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) {
      io->last_errno = errno;
      return false;
    }
  }
}

int io_read(BIO* bio, char* data, int length) {
  auto* io = static_cast<SocketIo*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  if (!wait_readable(io)) return -1;
  for (;;) {
    const ssize_t n = ::recv(io->fd, data, static_cast<std::size_t>(length), 0);
    // Zero is the peer's end of stream. It leaves last_errno at 0, which io_failure turns into
    // "connection closed by the server".
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    io->last_errno = errno;
    return -1;
  }
}

// The handshake flushes its BIO and takes anything but success as an error; nothing is buffered
// here, so there is nothing to do.
long io_ctrl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

// OpenSSL refuses to read or write a BIO not marked as initialised; the SocketIo is attached
// afterwards, in open.
int io_create(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

// Made once and never changed; OpenSSL only reads it.
const BIO_METHOD* socket_method() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "quorvel socket");
    BIO_meth_set_write(m, io_write);
    BIO_meth_set_read(m, io_read);
    BIO_meth_set_ctrl(m, io_ctrl);
    BIO_meth_set_create(m, io_create);
    return m;
  }();
  return method;
}

std::string errno_text(int error) { return std::strerror(error); }

// The reason of the newest queued TLS error, e.g. "certificate verify failed".
std::string tls_reason(const char* fallback) {
  // Read before the queue is cleared. The clearing matters as well, because SSL_get_error looks at
  // this thread's queue and an old entry would distort the next result.
  const unsigned long code = ERR_peek_last_error();
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  std::string out = reason != nullptr ? reason : fallback;
  ERR_clear_error();
  return out;
}

bool is_ip_literal(const std::string& host) {
  unsigned char buffer[sizeof(in6_addr)];
  return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// Splits the value into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs. A value of
// zero means no time-out to the kernel.
void set_timeout(int fd, int option, std::chrono::milliseconds value) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(value.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((value.count() % 1000) * 1000);
  (void)::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// Connects `fd` within the time-out; 0 or the errno of the failure.
int connect_within(int fd, const sockaddr* address, socklen_t length, std::chrono::milliseconds timeout) {
  // The socket is non-blocking only while connecting, so that poll can bound the wait. Success
  // restores the old flags, which the blocking sends depend on; after a failure the caller drops
  // the descriptor.
  const int flags = ::fcntl(fd, F_GETFL, 0);
  (void)::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int error = 0;
  if (::connect(fd, address, length) != 0) {
    if (errno != EINPROGRESS) return errno;
    pollfd p{fd, POLLOUT, 0};
    int ready = 0;
    do {
      ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return ETIMEDOUT;
    if (ready < 0) return errno;
    // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded or was,
    // for instance, refused.
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    if (error != 0) return error;
  }
  (void)::fcntl(fd, F_SETFL, flags);
  return 0;
}

}  // namespace

// Owns the descriptor and the OpenSSL objects, so an early return from open releases whatever had
// been made by then.
struct TlsStream::Impl {
  SocketIo io;
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  // read_some returns a view into this buffer, so its bytes hold only until the next read.
  char in[kStreamBuffer];
  std::string out;

  ~Impl() {
    if (ssl != nullptr) SSL_free(ssl);  // frees the socket BIO too
    if (ctx != nullptr) SSL_CTX_free(ctx);
    // The custom BIO has no destroy callback, so freeing the session leaves the descriptor open
    // and it is closed here, last.
    if (io.fd >= 0) ::close(io.fd);
  }

  // The text of a failed SSL_read or SSL_write.
  std::string io_failure(int result) {
    // Must come before the error queue is cleared, and on the thread that made the failed call,
    // since it consults that queue.
    const int code = SSL_get_error(ssl, result);
    if (code == SSL_ERROR_ZERO_RETURN) return "connection closed by the server";
    if (code == SSL_ERROR_SYSCALL) {
      const int e = io.last_errno;
      ERR_clear_error();
      if (e == EAGAIN || e == EWOULDBLOCK || e == ETIMEDOUT) return "timed out";
      if (e == 0) return "connection closed by the server";
      return errno_text(e);
    }
    return tls_reason("TLS failure");
  }
};

TlsStream::TlsStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as the unique_ptr needs its destructor.
TlsStream::~TlsStream() = default;

Expected<std::unique_ptr<TlsStream>> TlsStream::open(const std::string& host, std::uint16_t port,
                                                     const Timeouts& timeouts) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    // EAI_SYSTEM means that the real reason is in errno; the other codes have their own texts.
    return fail(FailureKind::Resolve, rc == EAI_SYSTEM ? errno_text(errno) : ::gai_strerror(rc));
  }
  if (found == nullptr) return fail(FailureKind::NoAddress, "");
  auto impl = std::make_unique<Impl>();
  impl->io.fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
  // The errno is saved before the address list is freed, and the list is freed on success and
  // failure alike.
  int error = impl->io.fd < 0 ? errno : 0;
  if (error == 0) error = connect_within(impl->io.fd, found->ai_addr, found->ai_addrlen, timeouts.connect);
  ::freeaddrinfo(found);
  if (error != 0) return fail(FailureKind::Connect, errno_text(error));
  set_timeout(impl->io.fd, SO_RCVTIMEO, timeouts.read);
  set_timeout(impl->io.fd, SO_SNDTIMEO, timeouts.write);
  impl->io.read_timeout = timeouts.read;

  ERR_clear_error();
  impl->ctx = SSL_CTX_new(TLS_client_method());
  if (impl->ctx == nullptr) return fail(FailureKind::TlsSetup, tls_reason("cannot create the TLS context"));
  SSL_CTX_set_min_proto_version(impl->ctx, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(impl->ctx, TLS1_3_VERSION);
  // With peer verification and no callback, a certificate that does not verify ends the handshake.
  SSL_CTX_set_verify(impl->ctx, SSL_VERIFY_PEER, nullptr);
  // Reads whatever the socket holds into the record layer at once, instead of a record's header and
  // then its body with a call each.
  SSL_CTX_set_read_ahead(impl->ctx, 1);
  if (SSL_CTX_set_default_verify_paths(impl->ctx) != 1) {
    return fail(FailureKind::TlsSetup, tls_reason("cannot load the trusted roots"));
  }
  impl->ssl = SSL_new(impl->ctx);
  BIO* bio = impl->ssl != nullptr ? BIO_new(socket_method()) : nullptr;
  if (bio == nullptr) return fail(FailureKind::TlsSetup, tls_reason("cannot create the TLS session"));
  // The BIO keeps a bare pointer into the Impl. That stays valid when the unique_ptr moves into
  // the TlsStream, because the Impl itself stays where it is on the heap.
  BIO_set_data(bio, &impl->io);
  SSL_set_bio(impl->ssl, bio, bio);
  // An address is matched against the certificate's IP entries and sent without SNI, which carries
  // host names only. For a name, "*.example.com" may match but a partial wildcard such as
  // "w*.example.com" may not.
  if (is_ip_literal(host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(impl->ssl), host.c_str());
  } else {
    SSL_set_tlsext_host_name(impl->ssl, host.c_str());
    SSL_set_hostflags(impl->ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    SSL_set1_host(impl->ssl, host.c_str());
  }

  impl->io.last_errno = 0;
  // Bounds the handshake as a whole: a server sending a byte now and then would renew the read
  // time-out each time, but not this. It is lifted afterwards so that it does not cut later reads
  // short.
  impl->io.deadline = std::chrono::steady_clock::now() + timeouts.reply;
  const int done = SSL_connect(impl->ssl);
  impl->io.deadline.reset();
  if (done != 1) {
    const int code = SSL_get_error(impl->ssl, done);
    std::string cause;
    if (code == SSL_ERROR_SSL) {
      cause = tls_reason("handshake failed");
      // Adds the certificate's own problem to the general reason, as in "certificate verify
      // failed: certificate has expired".
      const long verify = SSL_get_verify_result(impl->ssl);
      if (verify != X509_V_OK) cause += std::string(": ") + X509_verify_cert_error_string(verify);
    } else {
      cause = impl->io_failure(done);
    }
    return fail(FailureKind::Handshake, cause);
  }
  impl->out.reserve(kStreamBuffer);
  return std::unique_ptr<TlsStream>(new TlsStream(std::move(impl)));
}

void TlsStream::set_deadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
  impl_->io.deadline = deadline;
}

bool TlsStream::past_deadline() const { return impl_->io.past_deadline; }

Expected<std::string_view> TlsStream::read_some() {
  impl_->io.last_errno = 0;
  // Cleared for each read, so past_deadline speaks of the latest one.
  impl_->io.past_deadline = false;
  ERR_clear_error();
  const int n = SSL_read(impl_->ssl, impl_->in, static_cast<int>(kStreamBuffer));
  if (n <= 0) return fail(FailureKind::Io, impl_->io_failure(n));
  return std::string_view(impl_->in, static_cast<std::size_t>(n));
}

// There is room on entry because a full buffer is flushed at once. With 8000 bytes held and 500
// coming, 192 fill it to 8192 and are sent with the rest, and 308 remain buffered.
Expected<void> TlsStream::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t room = kStreamBuffer - impl_->out.size();
    const std::size_t n = std::min(room, bytes.size());
    impl_->out.append(bytes.data(), n);
    bytes.remove_prefix(n);
    if (impl_->out.size() == kStreamBuffer) {
      if (auto sent = flush(); !sent) return sent;
    }
  }
  return {};
}

Expected<void> TlsStream::flush() {
  std::size_t at = 0;
  while (at < impl_->out.size()) {
    impl_->io.last_errno = 0;
    ERR_clear_error();
    const int n = SSL_write(impl_->ssl, impl_->out.data() + at, static_cast<int>(impl_->out.size() - at));
    if (n <= 0) {
      // Unsent bytes are dropped, so the buffer is empty after a failure too and a later write
      // does not send them again.
      impl_->out.clear();
      return fail(FailureKind::Io, impl_->io_failure(n));
    }
    at += static_cast<std::size_t>(n);
  }
  impl_->out.clear();
  return {};
}

}  // namespace quorvel::mail::imap
