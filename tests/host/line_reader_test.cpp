/*
 * Checks that LineReader splits a byte stream into the same lines whatever the size of its reads.
 * Both tests pass their input through a real pipe with read_all, which takes lines until the
 * reader gives none, and repeat this over several block sizes. The first compares texts alone
 * under the default bound; the second sets a bound of 10 bytes and compares lengths too.
 */
#include "host/line_reader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace quorvel::host {
namespace {

// Everything the reader gives for `input` written to a pipe, read with blocks of `block` bytes.
std::vector<Line> read_all(const std::string& input, std::size_t block, std::size_t max_line) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  // Writing needs its own thread: a pipe holds a limited amount, so the 400,007-byte case could
  // block before reading starts.
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = ::write(fds[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  LineReader reader(fds[0], block, max_line);
  std::vector<Line> out;
  while (auto line = reader.next()) out.push_back(std::move(*line));
  // Joined before the read end closes, since a write to a pipe without a reader raises SIGPIPE.
  writer.join();
  ::close(fds[0]);
  return out;
}

std::vector<std::string> lines_of(const std::string& input, std::size_t block) {
  std::vector<std::string> out;
  for (Line& line : read_all(input, block, LineReader::kDefaultMaxLine)) out.push_back(std::move(line.text));
  return out;
}

TEST(LineReader, LinesAcrossBlocksAndTheLastWithoutALineFeed) {
  const std::string big(200'000, 'x');
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  // A final line feed adds no empty line, and a carriage return stays in the text.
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

// A line over the bound is handed out as its length alone, and the lines after it as usual.
TEST(LineReader, ALineOverTheBoundIsSkippedAndCounted) {
  // Against the bound of 10, 25 is over, 10 just fits, and 11 is over with no line feed to end it.
  const std::string input = "short\n" + std::string(25, 'x') + "\n" + std::string(10, 'y') + "\nafter\n" +
                            std::string(11, 'z');
  for (std::size_t block : {1u, 3u, 7u, 4096u}) {
    const std::vector<Line> lines = read_all(input, block, 10);
    ASSERT_EQ(lines.size(), 5u) << "block " << block;
    const std::pair<std::string, std::size_t> expected[] = {
        {"short", 5}, {"", 25}, {std::string(10, 'y'), 10}, {"after", 5}, {"", 11}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text, expected[i].first) << "block " << block << ", line " << i;
      EXPECT_EQ(lines[i].length, expected[i].second) << "block " << block << ", line " << i;
      EXPECT_EQ(lines[i].cut(), expected[i].first.size() != expected[i].second) << "block " << block;
    }
  }
}

}  // namespace
}  // namespace quorvel::host
