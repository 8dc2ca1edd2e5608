#include "records/internal/array_bounds.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel::json::internal {

namespace {

// One bit per byte of a 64-byte block: quotes, backslashes, brackets of either kind. A bracket opens
// when bit 0x02 of its byte is set ('[' 0x5B and '{' 0x7B; ']' is 0x5D, '}' 0x7D).
struct BlockMasks {
  std::uint64_t quote = 0, backslash = 0, bracket = 0;
};
bool opens(char bracket) { return (bracket & 0x02) != 0; }

#if defined(__SSE2__)
BlockMasks classify(const char* p) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  // Setting bit 0x20 turns '[' into '{' and ']' into '}' and no other byte into either.
  const __m128i fold = _mm_set1_epi8(0x20);
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  auto bits = [](__m128i eq, int shift) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(eq))) << shift;
  };
  BlockMasks m;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i folded = _mm_or_si128(v, fold);
    m.quote |= bits(_mm_cmpeq_epi8(v, quote), 16 * k);
    m.backslash |= bits(_mm_cmpeq_epi8(v, backslash), 16 * k);
    m.bracket |= bits(_mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close)), 16 * k);
  }
  return m;
}
#else
BlockMasks classify(const char* p) {
  BlockMasks m;
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    switch (p[i]) {
      case '"': m.quote |= bit; break;
      case '\\': m.backslash |= bit; break;
      case '[': case '{': case ']': case '}': m.bracket |= bit; break;
      default: break;
    }
  }
  return m;
}
#endif

// Bit i of the result is the parity of bits 0 to i of x.
std::uint64_t prefix_xor(std::uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

}  // namespace

ArrayBounds find_array_end(const char* open, const char* end) {
  ArrayBounds out;
  std::int64_t depth = 0;
  std::uint64_t in_string = 0;  // all ones when the block before ended inside a string
  bool escape_pending = false;  // the block before ended with a backslash that escapes this one's first byte
  char tail[64];  // the last bytes of the text, padded with zeros to a block
  for (const char* p = open; p < end; p += 64) {
    const char* bytes = p;
    if (end - p < 64) {
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, p, static_cast<std::size_t>(end - p));
      bytes = tail;
    }
    const BlockMasks m = classify(bytes);
    // The bytes that a backslash escapes; a backslash escaped itself escapes nothing.
    std::uint64_t escaped = 0;
    if (m.backslash != 0 || escape_pending) {
      std::uint64_t escapes = m.backslash;
      if (escape_pending) {
        escaped = 1;
        escapes &= ~std::uint64_t{1};
        escape_pending = false;
      }
      while (escapes != 0) {
        const int i = std::countr_zero(escapes);
        escapes &= escapes - 1;
        if (i == 63) {
          escape_pending = true;
          break;
        }
        const std::uint64_t next = std::uint64_t{1} << (i + 1);
        escaped |= next;
        escapes &= ~next;
      }
    }
    // Bit set from each opening quote up to (not including) its closing quote.
    const std::uint64_t strings = prefix_xor(m.quote & ~escaped) ^ in_string;
    in_string = static_cast<std::uint64_t>(static_cast<std::int64_t>(strings) >> 63);
    std::uint64_t brackets = m.bracket & ~strings;
    while (brackets != 0) {
      const int i = std::countr_zero(brackets);
      brackets &= brackets - 1;
      if (opens(bytes[i])) {
        if (++depth == 2) ++out.containers;
      } else if (--depth == 0) {
        out.end = p + i + 1;
        return out;
      }
    }
  }
  return out;
}

}  // namespace quorvel::json::internal
