#pragma once
// Where an array ends in JSON text, found without checking the array: brackets are counted outside
// strings, and a string ends at the first quote no backslash escapes. On well-formed text that is
// the array's own closing bracket; on other text it is some bracket (or none), and the check that
// must follow refuses the text.
#include <cstddef>

namespace quorvel::json::internal {

struct ArrayBounds {
  const char* end = nullptr;   // just after the closing bracket; nullptr when the text ends first
  std::size_t containers = 0;  // elements of the array that are objects or arrays
};

// `open` points at the array's '['; the text ends at `end`.
ArrayBounds find_array_end(const char* open, const char* end);

}  // namespace quorvel::json::internal
