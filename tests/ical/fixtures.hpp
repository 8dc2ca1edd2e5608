/*
 * Opens the named file in binary mode and returns its bytes unchanged, so CRLF line ends reach the
 * caller as stored; an unopenable file throws.
 */
#pragma once
// Reads a file of tests/fixtures/ics.
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace quorvel::testing {

inline std::string ics_fixture(const std::string& name) {
  const std::string path = std::string(QUORVEL_SOURCE_DIR) + "/tests/fixtures/ics/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace quorvel::testing
