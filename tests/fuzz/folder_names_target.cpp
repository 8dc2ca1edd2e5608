// Folder names as a server lists them (one per line of the input, in modified UTF-7 or not): the
// decoder always gives UTF-8, and the synchronisation order is a strict order that keeps each
// syncable name once.
#include <set>
#include <vector>

#include "check.hpp"
#include "mail/folder_names.hpp"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  std::vector<mail::imap::ListEntry> entries;
  while (!text.empty() && entries.size() < 64) {
    const std::size_t nl = text.find('\n');
    mail::imap::ListEntry entry;
    entry.name = std::string(text.substr(0, nl));
    entry.delimiter = '/';
    // A name that starts with a tab stands for one the server marks as junk.
    if (entry.name.starts_with('\t')) entry.attributes.push_back("\\Junk");
    entries.push_back(std::move(entry));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
  }

  for (const auto& entry : entries) {
    FUZZ_CHECK(fuzz::valid_utf8(mail::decode_imap_utf7(entry.name)));
    FUZZ_CHECK(fuzz::valid_utf8(mail::folder_display_name(entry.name)));
    (void)mail::is_syncable_folder(entry);
  }
  for (const auto& a : entries) {
    FUZZ_CHECK(!mail::folder_sync_less(a.name, a.name));
    for (const auto& b : entries) {
      FUZZ_CHECK(!(mail::folder_sync_less(a.name, b.name) && mail::folder_sync_less(b.name, a.name)));
    }
  }
  const auto ordered = mail::folders_to_sync(entries);
  const auto syncable = mail::syncable_folder_names(entries);
  FUZZ_CHECK(ordered.size() == std::set<std::string>(syncable.begin(), syncable.end()).size());
  for (std::size_t i = 1; i < ordered.size(); ++i) FUZZ_CHECK(!mail::folder_sync_less(ordered[i], ordered[i - 1]));
  return 0;
}
