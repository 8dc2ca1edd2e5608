#include "mail/data_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "../support/temp_dir.hpp"
#include "desktop/data_folder_notice.hpp"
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

TEST(ArchiveComponent, OneNameForEachTextWithinTheFileSystemsLimits) {
  // Plain names stay as they are, so the folders of earlier archives are where they were.
  for (const char* plain : {"INBOX", "Sent", "a.b-c", "..a", "acc"}) EXPECT_EQ(archive_component(plain), plain);
  const std::vector<std::string> texts = {"Clientes/Norte", "Clientes_Norte", "Clientes Norte", ".", "..", "...", "/",
                                          "~", "", "_", "a b", "a_b", "ana@example.com", "ana_example.com",
                                          std::string(300, 'L'), std::string(301, 'L'), "INBOX"};
  std::set<std::string> names;
  for (const auto& text : texts) {
    const std::string name = archive_component(text);
    EXPECT_TRUE(names.insert(name).second) << text << " -> " << name;
    EXPECT_LE(name.size(), kMaxReadableComponent + 17) << text;
    EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._"), std::string::npos);
    EXPECT_NE(name.find_first_not_of('.'), std::string::npos) << text;
  }
  EXPECT_EQ(archive_component("Clientes/Norte").substr(0, 15), "Clientes_Norte_");  // the readable part first
}

TEST(ArchiveComponent, AnAccountsEarlierFolderIsItsOwnUnlessAnotherHadItToo) {
  EXPECT_EQ(earlier_account_component("acc", {"acc", "otra"}), std::nullopt);  // a plain id: the same folder
  EXPECT_EQ(earlier_account_component("a b", {"a b", "otra"}), std::optional<std::string>("a_b"));
  EXPECT_EQ(earlier_account_component("a b", {"a b", "a_b"}), std::nullopt);
  EXPECT_EQ(earlier_account_component("a b", {"a b", "a@b"}), std::nullopt);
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

// A folder that cannot be made or written is said in one line with its path and the system's cause; a
// usable one says nothing and keeps no probe file behind.
TEST(DataFolder, AnUnusableFolderIsSaidWithItsPathAndCause) {
  testing::TempDir root("quorvel-data");
  std::ofstream(root.path() / "file") << "x";
  platform::fake::FakePlatform fake;
  struct Case {
    std::optional<std::filesystem::path> folder;
    std::optional<std::string> notice;
  };
  const std::string keep = "; no se guardará nada";
  const Case cases[] = {
      {root.path() / "fine" / "com.halvik.quorvel", std::nullopt},
      {root.path() / "file" / "com.halvik.quorvel",
       "No se pudo crear la carpeta de datos " + (root.path() / "file" / "com.halvik.quorvel").string() +
           " (Not a directory)" + keep},
      {root.path() / "file", "No se pudo crear la carpeta de datos " + (root.path() / "file").string() +
                                 " (Not a directory)" + keep},
      {std::nullopt, "Sin carpeta de datos (ni XDG_DATA_HOME ni HOME nombran una carpeta)" + keep},
  };
  for (const auto& c : cases) {
    fake.set_data_dir(c.folder);
    EXPECT_EQ(desktop::data_folder_notice(fake), c.notice) << c.folder.value_or("none");
  }
  EXPECT_TRUE(std::filesystem::is_empty(root.path() / "fine" / "com.halvik.quorvel"));

  // sysfs takes no new file, whoever asks (root included): its cause is "Permission denied", or
  // "Read-only file system" where it is mounted so.
  fake.set_data_dir(std::filesystem::path("/sys"));
  const auto sys = desktop::data_folder_notice(fake).value_or("");
  EXPECT_TRUE(sys == "No se puede escribir en la carpeta de datos /sys (Permission denied)" + keep ||
              sys == "No se puede escribir en la carpeta de datos /sys (Read-only file system)" + keep)
      << sys;
}

}  // namespace
}  // namespace quorvel::mail
