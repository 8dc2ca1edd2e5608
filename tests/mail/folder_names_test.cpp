// Folder names: modified UTF-7, the names shown, which folders are synchronised and in which order.
#include <gtest/gtest.h>

#include <algorithm>

#include "mail/folder_names.hpp"

namespace quorvel::mail {
namespace {

// Between & and - stands base64 of UTF-16 units: Jjo holds 18 bits, of which the first 16 are
// 263A, the smiley, and the last two are padding. An empty run, &-, is a plain ampersand. One
// malformed run leaves the ampersand text as it came instead of failing the name.
TEST(FolderNames, DecodesModifiedUtf7) {
  struct Case {
    std::string raw, decoded;
  } cases[] = {
      {"Entw&APw-rfe", "Entwürfe"},
      {"A&-B", "A&B"},
      {"&Jjo-!", "☺!"},
      {"Archivo/A&APE-o 2024", "Archivo/Año 2024"},
      {"Bad&Jjo", "Bad&Jjo"},            // no closing hyphen
      {"Bad&J*o-", "Bad&J*o-"},          // outside the alphabet
      {"&2AA-", "\xEF\xBF\xBD"},         // a lone high surrogate
      {"&2D3eAA-", "\xF0\x9F\x98\x80"},  // a surrogate pair: U+1F600
      {"\xE9t\xE9", "été"},              // raw 8-bit bytes are their code points
      {"Bad&J*o-\xE9", "Bad&J*o-é"},     // left as it came, still valid UTF-8
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_imap_utf7(c.raw), c.decoded) << c.raw;
}

// The inbox itself is recognised in any case, but the prefix is cut only when written INBOX, with
// a dot or a slash: "Inbox.Enviados" stays whole. What is left after the cut is decoded, and may
// be empty.
TEST(FolderNames, DisplayNames) {
  struct Case {
    std::string raw, shown;
  } cases[] = {
      {"inbox", "Bandeja de entrada"},     {"Inbox", "Bandeja de entrada"},
      {"INBOX", "Bandeja de entrada"},     {"INBOX.Enviados", "Enviados"},
      {"INBOX/Enviados", "Enviados"},      {"Inbox.Enviados", "Inbox.Enviados"},
      {"INBOX.", ""},                      {"INBOX.Borradores&-Notas", "Borradores&Notas"},
      {"INBOX/Art&AO0-culos", "Artículos"}, {"Elementos enviados", "Elementos enviados"},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_display_name(c.raw), c.shown) << c.raw;
}

imap::ListEntry entry(std::string name, std::vector<std::string> attributes = {}) {
  return imap::ListEntry{std::move(name), '/', std::move(attributes)};
}

// Attributes are compared whole and without regard to case, so \Junkish does not count, while
// \junk excludes even INBOX. Names are matched more loosely: "SpamArchive" is out, but "Junta
// directiva" shares only its first letters with junk and stays.
TEST(FolderNames, JunkAndSpamFoldersAreNotSynchronised) {
  struct Case {
    imap::ListEntry entry;
    bool synced;
  } cases[] = {
      {entry("Anything", {"\\JUNK"}), false},
      {entry("INBOX", {"\\HasNoChildren", "\\junk"}), false},
      {entry("Correo no deseado"), false},
      {entry("Archivo/Spam"), false},
      {entry("Bulk Mail"), false},
      {entry("SpamArchive"), false},
      {entry("CORREO NO DESEADO"), false},
      {entry("&AMk-l&AOk-ments ind&AOk-sirables/SPAM"), false},
      {entry("Junta directiva"), true},
      {entry("Papelera", {"\\Trash"}), true},
      {entry("Enviados", {"\\Junkish"}), true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_syncable_folder(c.entry), c.synced) << c.entry.name;
}

TEST(FolderNames, NoselectParentsAreSkippedAndTheirChildrenKept) {
  const std::vector<imap::ListEntry> listed = {entry("Archivo", {"\\Noselect", "\\HasChildren"}),
                                               entry("Archivo/2024"), entry("Junk", {"\\Junk"}), entry("INBOX")};
  // Archivo/2024 still comes before INBOX: this step filters and keeps the listing's order,
  // without sorting.
  EXPECT_EQ(syncable_folder_names(listed), (std::vector<std::string>{"Archivo/2024", "INBOX"}));
}

TEST(FolderNames, SynchronisationOrder) {
  std::vector<std::string> names = {"Sent", "INBOX", "archive", "Inbox"};
  // By bytes "Sent" would come before "archive", so the expected order needs a comparison that
  // ignores case. The stable sort keeps names that compare equal in their input order.
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return folder_sync_less(a, b); });
  EXPECT_EQ(names, (std::vector<std::string>{"INBOX", "Inbox", "archive", "Sent"}));
  EXPECT_TRUE(folder_sync_less("Ab", "abc"));  // a common prefix: the shorter first
  EXPECT_FALSE(folder_sync_less("abc", "Ab"));
  // Exactly one of the two directions may hold: the names differ after the first letter, and the
  // test leaves open which comes first.
  EXPECT_TRUE(folder_sync_less("Émile", "\xC3\xA9tude") != folder_sync_less("\xC3\xA9tude", "Émile"));
  EXPECT_FALSE(folder_sync_less("ÉTÉ", "été"));  // equal once lower-cased with the Unicode rules
  EXPECT_FALSE(folder_sync_less("été", "ÉTÉ"));

  // A pass: syncable names, in that order, each once.
  const std::vector<imap::ListEntry> listed = {entry("Sent"), entry("INBOX"), entry("Spam"), entry("INBOX"),
                                               entry("Inbox"), entry("archive")};
  // Spam is dropped and the second INBOX merged with the first, but Inbox stays: duplicates are
  // recognised by exact name, not by the case-blind order.
  EXPECT_EQ(folders_to_sync(listed), (std::vector<std::string>{"INBOX", "Inbox", "archive", "Sent"}));
}

}  // namespace
}  // namespace quorvel::mail
