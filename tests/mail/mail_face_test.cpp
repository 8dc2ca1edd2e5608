// The layers above the mail subsystem include only the headers its face (src/mail/mail.hpp) names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// The mail headers that the file's #include lines name, as they are written ("mail/...").
std::set<std::string> mail_includes(const fs::path& file) {
  static const std::regex kInclude(R"(^\s*#\s*include\s+"(mail/[^"]+)\")");
  std::set<std::string> out;
  std::ifstream in(file);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, kInclude)) out.insert(m[1]);
  }
  return out;
}

TEST(MailFace, TheDesktopAndTheHostIncludeOnlyTheHeadersTheFaceNames) {
  const fs::path src = fs::path(QUORVEL_SOURCE_DIR) / "src";
  std::set<std::string> allowed = mail_includes(src / "mail" / "mail.hpp");
  ASSERT_FALSE(allowed.empty());
  for (const auto& header : allowed) EXPECT_TRUE(fs::exists(src / header)) << header;
  allowed.insert("mail/mail.hpp");
  for (const char* layer : {"desktop", "host"}) {
    for (const auto& entry : fs::recursive_directory_iterator(src / layer)) {
      if (!entry.is_regular_file()) continue;
      for (const auto& header : mail_includes(entry.path())) {
        EXPECT_TRUE(allowed.contains(header)) << entry.path().string() << " includes " << header;
      }
    }
  }
}

}  // namespace
