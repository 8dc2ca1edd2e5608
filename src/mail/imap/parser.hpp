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
// "* n FETCH (...)"; the literal bytes are moved out of `response`. None when malformed.
std::optional<FetchItem> parse_fetch(RawResponse& response);

// `text` as an IMAP quoted string, backslash and double quote escaped.
std::string quoted(std::string_view text);
// Whether `text` must go as a literal: it holds 8-bit bytes, CR, LF or NUL.
bool needs_literal(std::string_view text);

}  // namespace quorvel::mail::imap
