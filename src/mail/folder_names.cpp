/*
 * Decodes raw IMAP folder names for display and chooses which folders are synchronised, and in
 * what order. decode_imap_utf7 feeds both the display name and the junk filter, while the lists
 * that come out keep the raw names. folders_to_sync chains the steps: filter the LIST entries,
 * sort them with the inbox first, then drop repeats.
 */
#include "mail/folder_names.hpp"

#include <algorithm>
#include <cstdint>
#include <set>

#include "text/text.hpp"

namespace quorvel::mail {
namespace {

// Splits the code point into six-bit groups behind a lead byte: U+20AC becomes E2 82 AC.
// Surrogates are not checked here; append_shifted replaces lone ones before calling.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Each byte as the code point of its value.
std::string latin1(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (unsigned char c : raw) append_utf8(out, c);
  return out;
}

// Modified UTF-7 uses ',' for 63 where ordinary base64 has '/', because '/' is common as a
// hierarchy separator.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == ',') return 63;
  return -1;
}

// The UTF-16 code units of one shifted run, decoded and appended; false at a character outside
// the alphabet.
bool append_shifted(std::string& out, std::string_view run) {
  std::vector<std::uint16_t> units;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : run) {
    const int v = base64_value(c);
    if (v < 0) return false;
    // At most 21 bits are pending at once, so older bits shifted out of the top do no harm. For
    // "AOk" the values 0, 14 and 36 give 18 bits; dropping the lowest two leaves 0xE9, "é".
    // Leftover bits at the end of a run are padding and are ignored.
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 16) {
      count -= 16;
      units.push_back(static_cast<std::uint16_t>((bits >> count) & 0xFFFF));
    }
  }
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      append_utf8(out, 0x10000 + ((static_cast<std::uint32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, u);
    }
  }
  return true;
}

}  // namespace

bool is_inbox(std::string_view name) { return name.size() == 5 && text::iequals(name, "INBOX"); }

std::string decode_imap_utf7(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c != '&') {
      append_utf8(out, static_cast<unsigned char>(c));
      continue;
    }
    // '-' is outside the base64 alphabet, so the first one after '&' must end the run.
    const std::size_t dash = raw.find('-', i + 1);
    // Whatever was decoded so far is thrown away, so a name is never half decoded.
    if (dash == std::string_view::npos) return latin1(raw);
    if (dash == i + 1) {
      out += '&';
    } else if (!append_shifted(out, raw.substr(i + 1, dash - i - 1))) {
      return latin1(raw);
    }
    // The loop's own increment then steps past the dash.
    i = dash;
  }
  return out;
}

std::string folder_display_name(std::string_view raw) {
  if (is_inbox(raw)) return "Bandeja de entrada";
  std::string decoded = decode_imap_utf7(raw);
  if (decoded.size() > 5 && (decoded.starts_with("INBOX.") || decoded.starts_with("INBOX/"))) decoded.erase(0, 6);
  return decoded;
}

bool is_syncable_folder(const imap::ListEntry& entry) {
  for (const auto& attribute : entry.attributes) {
    if (attribute.size() == 5 && text::iequals(attribute, "\\JUNK")) return false;
  }
  const std::string name = text::unicode_lower(decode_imap_utf7(entry.name));
  // The words match anywhere in the name, so "Bulk orders" is left out as well.
  for (const std::string_view word : {"junk", "spam", "no deseado", "bulk"}) {
    if (name.find(word) != std::string::npos) return false;
  }
  return true;
}

std::vector<std::string> syncable_folder_names(const std::vector<imap::ListEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    if (!entry.no_select() && is_syncable_folder(entry)) names.push_back(entry.name);
  }
  return names;
}

bool folder_sync_less(std::string_view a, std::string_view b) {
  const bool a_inbox = is_inbox(a);
  const bool b_inbox = is_inbox(b);
  if (a_inbox != b_inbox) return a_inbox;
  // The raw names are compared, not the decoded ones, so a name with an accented letter sorts by
  // its "&" form.
  return text::unicode_lower(a) < text::unicode_lower(b);
}

std::vector<std::string> folders_to_sync(const std::vector<imap::ListEntry>& entries) {
  std::vector<std::string> names = syncable_folder_names(entries);
  // Names that differ only in case compare equal; the stable sort leaves them in LIST order.
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return folder_sync_less(a, b); });
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (auto& name : names) {
    // Repeats are judged by exact bytes, so "INBOX" and "Inbox" both stay. The set holds its own
    // copy, which makes the move afterwards harmless.
    if (seen.insert(name).second) out.push_back(std::move(name));
  }
  return out;
}

}  // namespace quorvel::mail
