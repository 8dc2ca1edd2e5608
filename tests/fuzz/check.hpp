#pragma once
// What the fuzz targets share: the input as text, a check that ends the run with a message when a
// property does not hold (libFuzzer then keeps the input), and a strict UTF-8 test.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "records/internal/utf8.hpp"

namespace quorvel::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
  std::abort();
}

// Whether a text is well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
using json::internal::valid_utf8;

}  // namespace quorvel::fuzz

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::quorvel::fuzz::failed(#cond, __FILE__, __LINE__))
