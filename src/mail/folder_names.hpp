#pragma once
// IMAP folder names: the raw name the server lists (modified UTF-7) is what we store and send back;
// these functions give the name the user sees and decide which folders are synchronised, in which
// order.
#include <string>
#include <string_view>
#include <vector>

#include "mail/imap/objects.hpp"

namespace quorvel::mail {

// Modified UTF-7 decoded to UTF-8. Bytes outside "&…-" stand for the code point of their value;
// "&-" is "&"; a shift without its closing "-" or with a character outside the base64 alphabet
// leaves the whole name as it came (each byte read as its code point); lone surrogates become U+FFFD.
std::string decode_imap_utf7(std::string_view raw);

// Whether the raw name is the inbox's: INBOX in any ASCII case.
bool is_inbox(std::string_view name);
// "Bandeja de entrada" for the inbox (INBOX in any ASCII case); otherwise the decoded name without
// a leading "INBOX." or "INBOX/" (upper case only).
std::string folder_display_name(std::string_view raw);

// False for junk and spam folders: a \Junk attribute in any ASCII case, or a decoded, lower-cased
// name that contains "junk", "spam", "no deseado" or "bulk".
bool is_syncable_folder(const imap::ListEntry& entry);

// The raw names of the entries that can be selected and are syncable, in LIST order.
std::vector<std::string> syncable_folder_names(const std::vector<imap::ListEntry>& entries);

// The synchronisation order: inboxes first, then by the Unicode lower-cased name, byte by byte.
bool folder_sync_less(std::string_view a, std::string_view b);

// The names of a pass in synchronisation order: syncable names, stable-sorted with
// `folder_sync_less`, each name kept once.
std::vector<std::string> folders_to_sync(const std::vector<imap::ListEntry>& entries);

}  // namespace quorvel::mail
