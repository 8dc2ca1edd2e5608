/*
 * Reduces a message to a short digest of its size and header block, so the body counts only
 * through its length. The file variant reads just the head of the file and passes it through the
 * same two functions, so a stored copy and the same bytes in memory give the same result.
 */
#include "mail/intake/fingerprint.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <fstream>

namespace quorvel::mail {

std::string_view header_block(std::string_view message) {
  const std::string_view head = message.substr(0, kFingerprintHeaderBytes);
  const auto crlf = head.find("\r\n\r\n");
  const auto lf = head.find("\n\n");
  if (crlf == std::string_view::npos && lf == std::string_view::npos) return head;
  // The earlier empty line wins, and its line breaks are included: in "A: b\r\n\r\nbody" the match
  // is at 4, giving 8 bytes.
  if (lf == std::string_view::npos || (crlf != std::string_view::npos && crlf < lf)) return head.substr(0, crlf + 4);
  return head.substr(0, lf + 2);
}

std::string message_fingerprint(std::string_view header, std::uint64_t size) {
  const std::string prefix = std::to_string(size) + "\n";
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool made = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(context, prefix.data(), prefix.size()) == 1 &&
                    EVP_DigestUpdate(context, header.data(), header.size()) == 1 &&
                    EVP_DigestFinal_ex(context, digest.data(), &length) == 1;
  EVP_MD_CTX_free(context);
  // An empty result means that no digest could be made, so it must not be compared as a
  // fingerprint.
  if (!made) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < 16 && i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

std::string file_fingerprint(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return {};
  std::ifstream in(file, std::ios::binary);
  std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(size, kFingerprintHeaderBytes)), '\0');
  // A file that cannot be opened or is shorter than expected fails here.
  if (!in.read(head.data(), static_cast<std::streamsize>(head.size()))) return {};
  return message_fingerprint(header_block(head), size);
}

}  // namespace quorvel::mail
