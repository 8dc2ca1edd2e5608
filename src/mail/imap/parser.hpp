#pragma once
// Reads whole responses (see the response reader) into what the client needs: their kind, the
// tagged completion, and the data of LIST, EXISTS, UIDVALIDITY, SEARCH and FETCH. No I/O here.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/imap/objects.hpp"
#include "mail/imap/response_reader.hpp"

namespace quorvel::mail::imap {

enum class ResponseKind { Untagged, Continuation, Tagged };
enum class Status { Ok, No, Bad, Other };

struct Classified {
  ResponseKind kind = ResponseKind::Untagged;
  std::string tag;       // of a tagged response
  Status status = Status::Other;  // of a tagged response
  std::string rest;      // the text after the tag and status word (code and text)
};

// Its kind; none when the response is not IMAP at all (an empty line, no tag).
std::optional<Classified> classify(const RawResponse& response);

// The untagged response's first word after "* " upper-cased ("OK", "LIST", "SEARCH", "BYE", or the
// word after a number such as "EXISTS" and "FETCH"), with the number when it starts with one.
struct UntaggedHead {
  std::optional<std::uint32_t> number;
  std::string word;
};
std::optional<UntaggedHead> untagged_head(const RawResponse& response);

// "* LIST (attrs) delim name"; none when malformed.
std::optional<ListEntry> parse_list(const RawResponse& response);
// "* OK [UIDVALIDITY n] ..."; none when it is not that.
std::optional<std::uint32_t> parse_uid_validity(const RawResponse& response);
// "* SEARCH n n n ..."; none when malformed.
std::optional<std::vector<std::uint32_t>> parse_search(const RawResponse& response);
// "* n FETCH (...)"; the literal bytes are moved out of `response`; a BODY[] literal that went to
// the reader's sink is given by its handle. None when malformed.
std::optional<FetchItem> parse_fetch(RawResponse& response);

// The message a FETCH response's literal belongs to, when the response's text so far ends with the
// announcement of a BODY[] literal: its sequence number, and its UID when an earlier item gave it
// ("* 3 FETCH (UID 17 BODY[] {120}"). None for any other literal.
struct BodyLiteral {
  std::uint32_t sequence = 0;
  std::optional<std::uint32_t> uid;
  bool operator==(const BodyLiteral&) const = default;
};
std::optional<BodyLiteral> body_literal_ahead(std::string_view text);

// The same for any literal of a FETCH response: also the name of the item it is the value of,
// upper-cased ("BODY[]", "BODY[HEADER]", "RFC822", ...).
struct FetchLiteral {
  std::uint32_t sequence = 0;
  std::optional<std::uint32_t> uid;
  std::string item;
};
std::optional<FetchLiteral> fetch_literal_ahead(std::string_view text);

// `text` as an IMAP quoted string, backslash and double quote escaped.
std::string quoted(std::string_view text);
// Whether `text` must go as a literal: it holds 8-bit bytes, CR, LF or NUL.
bool needs_literal(std::string_view text);

}  // namespace quorvel::mail::imap
