// open_url on the real desktop: the opener is a stand-in xdg-open, first on the search path, that
// writes the arguments it got to a pipe the test reads.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/cloud_secret.hpp"
#include "platform/gtk/gtk_platform.hpp"

namespace quorvel::desktop {
namespace {

namespace fs = std::filesystem;

class OpenUrlWithXdgOpen : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quorvel-xdg-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    record = dir / "argv";
    // The pipe has to exist before the script runs: with no file at that path, the shell's `>`
    // would create a regular file and the reader would never see it end.
    ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
    {
      std::ofstream script(dir / "xdg-open");
      script << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << record.string() << "'\n";
    }
    // The inner block has closed the script by now; a script still open for writing may be refused
    // when it is started.
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (dir.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir); }

  // The arguments the stand-in was started with, NUL-separated; none when it did not write within 10 s.
  std::optional<std::vector<std::string>> open_and_read(const std::string& url) {
    // Without O_NONBLOCK this open would wait for a writer that has not been started yet. With the
    // read end already open, the script's own open does not block either.
    const int fd = ::open(record.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    open_url(*desktop, url);
    std::string bytes;
    bool ended = false;
    while (!ended) {
      pollfd p{fd, POLLIN, 0};
      // The 10 s limit applies to each wait, so it starts again whenever bytes arrive.
      if (::poll(&p, 1, 10000) <= 0) break;
      char buf[512];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) bytes.append(buf, static_cast<std::size_t>(n));
      // A read of 0 bytes means the script has closed its end, so the arguments are complete.
      ended = n == 0;
    }
    ::close(fd);
    if (!ended) return std::nullopt;
    std::vector<std::string> args;
    // Each argument ends in a NUL: for "ab\0c\0" the ends are found at 2 and 4, giving "ab" and
    // "c", and start reaches 5, the size.
    for (std::size_t start = 0; start < bytes.size();) {
      const std::size_t end = bytes.find('\0', start);
      args.push_back(bytes.substr(start, end - start));
      start = end + 1;
    }
    return args;
  }

  fs::path dir;
  fs::path record;
  std::unique_ptr<platform::Platform> desktop = platform::gtk::make_gtk_platform();
};

TEST_F(OpenUrlWithXdgOpen, TheLinkIsOneArgumentUntouchedByAnyShell) {
  for (const std::string& url : {std::string("https://meet.example.com/j/1?p=a b&c=\"d\";$(touch x)`id` *"),
                                std::string("mailto:ana@example.com?subject=Reunión de equipo"),
                                std::string("tel:+34 600 000 000")}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(open_and_read(url), (std::vector<std::string>{url}));
  }
  // A shell that expanded the first link would have run `touch x` and left that file in the
  // working directory.
  EXPECT_FALSE(fs::exists("x"));
}

}  // namespace
}  // namespace quorvel::desktop
