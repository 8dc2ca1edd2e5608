/*
 * Runs a PowerShell command through the platform and turns the raw bytes of both streams into
 * valid, trimmed UTF-8. decode_utf8_lossy walks the bytes and asks sequence_at at each position
 * whether to copy a sequence or replace it.
 */
#include "desktop/outlook/powershell.hpp"

#include "text/text.hpp"

namespace quorvel::outlook {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed sequence at text[at], or 0 with `bad` set to the length of the
// longest start of one (at least 1), which is replaced as one unit.
std::size_t sequence_at(std::string_view text, std::size_t at, std::size_t& bad) {
  const auto lead = static_cast<unsigned char>(text[at]);
  bad = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // Narrowed below for four lead bytes: E0 and F0 would otherwise admit overlong forms, ED
  // surrogates, and F4 values above U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // A stray continuation byte, C0, C1 or anything from F5 up can start no sequence, so it is
    // replaced alone.
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return 0;
    const auto byte = static_cast<unsigned char>(text[at + i]);
    const bool fits = i == 1 ? (byte >= low && byte <= high) : continuation(byte);
    if (!fits) return 0;
    // For E2 82 41 the third byte fails with `bad` at 2: E2 82 becomes one U+FFFD and 41 is then
    // read as "A".
    bad = i + 1;
  }
  return length;
}

std::string decoded(std::string_view bytes) { return std::string(text::trim(decode_utf8_lossy(bytes))); }

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t bad = 1;
    const std::size_t length = sequence_at(bytes, at, bad);
    if (length > 0) {
      out.append(bytes.substr(at, length));
      at += length;
    } else {
      out.append(kReplacement);
      at += bad;
    }
  }
  return out;
}

Result<PowershellOutput> run_powershell(platform::Platform& platform, const std::vector<std::string>& command) {
  auto run = platform.run_captured(command, platform::ProcessOptions{true, true},
                                   std::chrono::duration_cast<std::chrono::milliseconds>(kPowershellTimeLimit));
  if (!run) return run;
  // Whatever was printed before the kill is dropped, so callers never parse half an answer.
  if (run->timed_out) return PowershellOutput{};
  return PowershellOutput{decoded(run->out), decoded(run->err)};
}

}  // namespace quorvel::outlook
