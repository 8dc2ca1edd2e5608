#include "mail/data_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/fake/fake_platform.hpp"

namespace quorvel::mail {
namespace {

TEST(SanitizeComponent, OneCharacterForEachCharacter) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "_"},
      {"..", "_"},
      {".", "_"},
      {"...", "_"},
      {"a.b-c", "a.b-c"},
      {"ñ", "_"},
      {"INBOX/Año 2024", "INBOX_A_o_2024"},
      {"ana@example.com", "ana_example.com"},
      {"a\\b:c", "a_b_c"},
      {"日本", "__"},
      {"😀x", "_x"},
      {"..a", "..a"},
      {std::string("\xff\xfe", 2), "__"},   // bytes that start no sequence
      {std::string("\xc3", 1), "_"},         // a cut sequence
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_component(in), out) << in;
}

TEST(DataFolder, CreatesTheFolderAndItsParentsPrivatelyAndNoneWithoutOne) {
  char tmpl[] = "/tmp/quorvel-data-XXXXXX";
  const std::filesystem::path root = ::mkdtemp(tmpl);
  platform::fake::FakePlatform fake;
  const auto wanted = root / "share" / "com.halvik.quorvel";
  fake.set_data_dir(wanted);
  EXPECT_EQ(data_folder(fake), wanted);
  struct stat st {};
  ASSERT_EQ(::stat(wanted.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((root / "share").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(data_folder(fake), wanted) << "an existing folder is fine";

  fake.set_data_dir(std::nullopt);
  EXPECT_EQ(data_folder(fake), std::nullopt);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace quorvel::mail
