#pragma once
// What the client reads out of the server's responses.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::mail::imap {

// One entry of a LIST reply. `attributes` are the name attributes as the server wrote them
// (\Noselect, \HasChildren, \Junk, ...).
struct ListEntry {
  std::string name;  // the raw mailbox name
  std::optional<char> delimiter;
  std::vector<std::string> attributes;

  // \Noselect (or \NonExistent, which implies it), in any letter case.
  bool no_select() const;
};

// The mailbox after EXAMINE.
struct MailboxStatus {
  std::uint32_t exists = 0;
  std::optional<std::uint32_t> uid_validity;
};

// One message of a FETCH reply; each item is there only when the reply carried it.
struct FetchItem {
  std::optional<std::uint32_t> uid;
  std::optional<std::uint32_t> size;    // RFC822.SIZE
  std::optional<std::string> body;      // BODY[]
  std::optional<std::string> header;    // BODY[HEADER]
  // BODY[] when its bytes went to the fetch's literal sink: the handle the sink gave them.
  std::optional<std::uint32_t> sunk_body;
};

}  // namespace quorvel::mail::imap
