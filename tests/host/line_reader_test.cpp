#include "host/line_reader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace quorvel::host {
namespace {

// Everything the reader gives for `input` written to a pipe, read with blocks of `block` bytes.
std::vector<std::string> lines_of(const std::string& input, std::size_t block) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = ::write(fds[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  LineReader reader(fds[0], block);
  std::vector<std::string> out;
  while (auto line = reader.next()) out.push_back(std::move(*line));
  writer.join();
  ::close(fds[0]);
  return out;
}

TEST(LineReader, LinesAcrossBlocksAndTheLastWithoutALineFeed) {
  const std::string big(200'000, 'x');
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\nb\n", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"cmd {}\r\n.quit\r\n", {"cmd {}\r", ".quit\r"}},
      {big + "\nshort\n" + big, {big, "short", big}},
  };
  for (const Case& c : cases) {
    for (std::size_t block : {1u, 3u, 4096u, 65536u}) {
      EXPECT_EQ(lines_of(c.input, block), c.lines) << "block " << block << ", input of " << c.input.size();
    }
  }
}

}  // namespace
}  // namespace quorvel::host
