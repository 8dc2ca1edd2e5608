#pragma once
// A loopback pass-through proxy in front of a local server: it relays each connection both ways and,
// while a cut is set, ends the connection once that many bytes have come from the server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

#include "peers.hpp"

namespace quorvel::testing {

class CuttingProxy {
 public:
  explicit CuttingProxy(std::uint16_t target) : target_(target) {
    port_ = bind_loopback(listener_);
    ::listen(listener_, 4);
    thread_ = std::thread([this] { serve(); });
  }
  ~CuttingProxy() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }
  // 0: relay everything. Applies to the connections accepted from now on.
  void cut_after(std::uint64_t server_bytes) { cut_ = server_bytes; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client >= 0) relay(client);
    }
  }

  // One connection at a time: the client's requests go through whole, the server's replies until the cut.
  void relay(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(target_);
    const std::uint64_t cut = cut_;
    std::uint64_t from_server = 0;
    bool open = ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    char buffer[16384];
    while (open && !stop_) {
      pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (::poll(p, 2, 50) <= 0) continue;
      for (int i = 0; i < 2 && open; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        std::size_t want = sizeof buffer;
        if (i == 1 && cut != 0) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, cut - from_server));
        const ssize_t n = ::recv(p[i].fd, buffer, want, 0);
        if (n <= 0) {
          open = false;
          break;
        }
        (void)!::send(i == 0 ? server : client, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
        if (i == 1) {
          from_server += static_cast<std::uint64_t>(n);
          if (cut != 0 && from_server >= cut) open = false;
        }
      }
    }
    ::close(server);
    ::close(client);
  }

  std::uint16_t target_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<std::uint64_t> cut_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace quorvel::testing
