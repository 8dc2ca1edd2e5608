/*
 * Turns a response into typed values: its kind and tag, or the data of LIST, UIDVALIDITY, SEARCH
 * and FETCH. parse_list and parse_fetch walk the text with a Cursor, which pairs the literal
 * announcements in the text with the response's literals by order; the other readers look at the
 * text alone. fetch_literal_ahead and body_literal_ahead work earlier, on a text that ends at an
 * announcement, before the literal's bytes are there. Input that does not fit the expected form
 * gives an empty optional, so an empty result inside a value, such as no UIDs, stays distinct from
 * a malformed response.
 */
#include "mail/imap/parser.hpp"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace quorvel::mail::imap {
namespace {

// Goes through unsigned char because std::toupper is undefined for negative values, which 8-bit
// bytes are where char is signed.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool iequal(std::string_view a, std::string_view b) { return a.size() == b.size() && upper(a) == upper(b); }

// The whole of `digits` must be the number: "12a", "+5", an empty text and 4294967296 (one past
// the 32-bit maximum) all give none.
std::optional<std::uint32_t> to_u32(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

// A value of the response grammar: an atom, a string (quoted or literal), NIL or a list.
// A literal that went to the reader's sink is a Sunk token carrying the sink's handle.
struct Token {
  enum Kind { Atom, String, Sunk, Nil, Open, Close, End, Bad } kind = End;
  std::string text;
  std::uint32_t handle = 0;
};

// Walks `text`, taking the literals in order as their announcements go by.
class Cursor {
 public:
  // Keeps a reference to the response and a view of its text, so the response must outlive the
  // cursor and its text must stay unchanged meanwhile.
  explicit Cursor(RawResponse& r) : r_(r), text_(r.text) {}

  void skip_spaces() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  bool at_end() {
    skip_spaces();
    return pos_ >= text_.size();
  }
  char peek() {
    skip_spaces();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  std::string_view rest() {
    skip_spaces();
    return text_.substr(pos_);
  }

  Token next() {
    skip_spaces();
    // Past the end each further call gives End again, so a loop over tokens has to treat End as a
    // reason to stop.
    if (pos_ >= text_.size()) return {Token::End, {}};
    const char c = text_[pos_];
    if (c == '(') return ++pos_, Token{Token::Open, {}};
    if (c == ')') return ++pos_, Token{Token::Close, {}};
    if (c == '"') return quoted_string();
    if (c == '{') return literal();
    return atom();
  }

  // An atom that may hold a bracketed section, such as BODY[HEADER] or BODY[]<0>.
  Token atom() {
    const std::size_t start = pos_;
    int depth = 0;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      // Inside brackets spaces and parentheses belong to the word, so BODY[HEADER.FIELDS (FROM
      // TO)] stays one atom and can be matched or skipped as one item name.
      if (c == '[') ++depth;
      else if (c == ']') --depth;
      else if (depth <= 0 && (c == ' ' || c == '(' || c == ')' || c == '"' || c == '{')) break;
      ++pos_;
    }
    std::string word(text_.substr(start, pos_ - start));
    if (word.empty()) return {Token::Bad, {}};
    // Only the bare word becomes Nil; a quoted "NIL" goes through quoted_string and stays a
    // String.
    if (iequal(word, "NIL")) return {Token::Nil, {}};
    return {Token::Atom, std::move(word)};
  }

 private:
  // Undoes the escaping that `quoted` applies: a backslash is dropped and the character after it
  // taken as it is, so a\"b between quotes reads as a"b. A text that ends before the closing quote
  // is Bad.
  Token quoted_string() {
    std::string out;
    ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return {Token::String, std::move(out)};
      if (c == '\\') {
        if (pos_ >= text_.size()) break;
        out += text_[pos_++];
      } else {
        out += c;
      }
    }
    return {Token::Bad, {}};
  }

  // Pairs announcements with literals by order, without reading the number. The index moves on for
  // dropped and sunk literals too, since the reader leaves an empty element for them; otherwise
  // the next literal would get the wrong bytes. Kept bytes are moved out, so a response can be
  // walked only once for them.
  Token literal() {
    const std::size_t close = text_.find('}', pos_);
    if (close == std::string_view::npos || literal_index_ >= r_.literals.size()) return {Token::Bad, {}};
    pos_ = close + 1;
    const std::size_t index = literal_index_++;
    // Reads like a NIL from the server, so parse_fetch leaves the item unset instead of reporting
    // an empty body.
    if (r_.dropped.count(index) != 0) return {Token::Nil, {}};
    if (const auto sunk = r_.sunk.find(index); sunk != r_.sunk.end()) return {Token::Sunk, {}, sunk->second};
    return {Token::String, std::move(r_.literals[index])};
  }

  RawResponse& r_;
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t literal_index_ = 0;
};

// A string-valued token: atom, quoted or literal.
std::optional<std::string> astring(Token t) {
  if (t.kind == Token::Atom || t.kind == Token::String) return std::move(t.text);
  return std::nullopt;
}

// Skips one value, nested lists included; false when malformed. It counts the open lists instead of
// calling itself for each: the server chooses how deep they go.
bool skip_value(Cursor& c, Token t) {
  // For (a (b) c) the count goes 1, 2, 1, 0 and the value ends at that 0. A plain atom or string
  // leaves it at 0 and ends at once.
  std::size_t open = 0;
  for (;;) {
    switch (t.kind) {
      case Token::Open:
        ++open;
        break;
      case Token::Close:
        // A close with no list open here belongs to the enclosing list: the item's value is
        // missing, as in "FETCH (FLAGS)".
        if (open == 0) return false;
        --open;
        break;
      case Token::Atom:
      case Token::String:
      case Token::Sunk:
      case Token::Nil:
        break;
      case Token::End:
      case Token::Bad:
        return false;
    }
    if (open == 0) return true;
    t = c.next();
  }
}

}  // namespace

bool ListEntry::no_select() const {
  for (const auto& a : attributes) {
    if (iequal(a, "\\Noselect") || iequal(a, "\\NonExistent")) return true;
  }
  return false;
}

std::optional<Classified> classify(const RawResponse& response) {
  const std::string_view text = response.text;
  if (text.empty()) return std::nullopt;
  Classified out;
  if (text[0] == '+') {
    out.kind = ResponseKind::Continuation;
    // "+ go on" gives "go on". A bare "+" has to use 1, because substr(2) on a text of one
    // character throws.
    out.rest = std::string(text.substr(text.size() > 1 ? 2 : 1));
    return out;
  }
  const std::size_t space = text.find(' ');
  const std::string_view tag = text.substr(0, space);
  if (tag == "*") {
    out.kind = ResponseKind::Untagged;
    // A lone "*" is still untagged, with nothing after it; a lone tag is refused below, as it has
    // no status word.
    out.rest = space == std::string_view::npos ? "" : std::string(text.substr(space + 1));
    return out;
  }
  if (space == std::string_view::npos) return std::nullopt;
  out.kind = ResponseKind::Tagged;
  out.tag = std::string(tag);
  std::string_view after = text.substr(space + 1);
  const std::size_t word_end = after.find(' ');
  const std::string word = upper(after.substr(0, word_end));
  out.status = word == "OK" ? Status::Ok : word == "NO" ? Status::No : word == "BAD" ? Status::Bad : Status::Other;
  out.rest = word_end == std::string_view::npos ? "" : std::string(after.substr(word_end + 1));
  return out;
}

std::optional<UntaggedHead> untagged_head(const RawResponse& response) {
  const std::string_view text = response.text;
  if (text.size() < 2 || text[0] != '*' || text[1] != ' ') return std::nullopt;
  std::string_view rest = text.substr(2);
  UntaggedHead head;
  // Stops at a bracket or parenthesis as well as a space, so a word directly followed by a code or
  // a list is still found whole.
  auto word_of = [](std::string_view s) {
    const std::size_t end = s.find_first_of(" [(");
    return s.substr(0, end);
  };
  std::string_view first = word_of(rest);
  // For "* 23 EXISTS" the number is 23 and the word EXISTS. When the first word is no 32-bit
  // number, it becomes the word itself and `number` stays empty.
  if (const auto n = to_u32(first)) {
    head.number = n;
    rest = rest.substr(first.size());
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    first = word_of(rest);
  }
  head.word = upper(first);
  return head;
}

std::optional<ListEntry> parse_list(const RawResponse& response) {
  // The cursor moves literal bytes out of the response it walks, and a mailbox name may be a
  // literal; the copy keeps the caller's response whole.
  RawResponse copy = response;
  Cursor c(copy);
  if (c.next().text != "*") return std::nullopt;
  if (const Token word = c.next(); word.kind != Token::Atom || !iequal(word.text, "LIST")) return std::nullopt;
  ListEntry entry;
  if (c.next().kind != Token::Open) return std::nullopt;
  for (;;) {
    Token t = c.next();
    if (t.kind == Token::Close) break;
    // Also ends the loop when the text runs out before the closing parenthesis, since End is no
    // Atom.
    if (t.kind != Token::Atom) return std::nullopt;
    entry.attributes.push_back(std::move(t.text));
  }
  Token delim = c.next();
  // The size is checked after unescaping, so the quoted "\\" counts as one backslash. NIL means
  // the server gave no delimiter and leaves the field empty.
  if (delim.kind == Token::String && delim.text.size() == 1) {
    entry.delimiter = delim.text[0];
  } else if (delim.kind != Token::Nil) {
    return std::nullopt;
  }
  auto name = astring(c.next());
  if (!name) return std::nullopt;
  entry.name = std::move(*name);
  return entry;
}

std::optional<std::uint32_t> parse_uid_validity(const RawResponse& response) {
  const std::string_view text = response.text;
  // Upper-cases only the beginning, as the text may be long. The prefix compared is 18 characters,
  // so the match also guarantees that substr(18) is in range.
  const std::string head = upper(text.substr(0, std::min<std::size_t>(text.size(), 20)));
  if (!head.starts_with("* OK [UIDVALIDITY ")) return std::nullopt;
  const std::string_view rest = text.substr(18);
  const std::size_t close = rest.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return to_u32(rest.substr(0, close));
}

std::optional<std::vector<std::uint32_t>> parse_search(const RawResponse& response) {
  std::string_view text = response.text;
  if (!upper(text.substr(0, std::min<std::size_t>(text.size(), 8))).starts_with("* SEARCH")) return std::nullopt;
  text.remove_prefix(8);
  // Keeps the server's order and any duplicates. "* SEARCH" with nothing after it gives an empty
  // vector, which means no matches; "* SEARCH 4 9 (MODSEQ 12)" gives 4 and 9.
  std::vector<std::uint32_t> uids;
  while (!text.empty()) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.empty()) break;
    if (text.front() == '(') break;  // a trailing (MODSEQ n) is not ours to read
    const std::size_t end = text.find(' ');
    const auto n = to_u32(text.substr(0, end));
    if (!n) return std::nullopt;
    uids.push_back(*n);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  }
  return uids;
}

// Items may come in any order, and a repeated one overwrites the earlier value. The sequence
// number is passed over, so callers have only the UID, when present, to tell messages apart.
std::optional<FetchItem> parse_fetch(RawResponse& response) {
  Cursor c(response);
  if (c.next().text != "*") return std::nullopt;
  if (c.next().kind != Token::Atom) return std::nullopt;  // the message sequence number
  if (const Token word = c.next(); word.kind != Token::Atom || !iequal(word.text, "FETCH")) return std::nullopt;
  if (c.next().kind != Token::Open) return std::nullopt;
  FetchItem item;
  for (;;) {
    Token name = c.next();
    if (name.kind == Token::Close) break;
    if (name.kind != Token::Atom) return std::nullopt;
    const std::string key = upper(name.text);
    if (key == "UID" || key == "RFC822.SIZE") {
      Token value = c.next();
      const auto n = value.kind == Token::Atom ? to_u32(value.text) : std::nullopt;
      // A UID or size that does not fit 32 bits fails the whole response, not just this item.
      if (!n) return std::nullopt;
      (key == "UID" ? item.uid : item.size) = n;
    } else if (key == "BODY[]" || key == "BODY[HEADER]") {
      Token value = c.next();
      if (value.kind == Token::Nil) continue;
      // Only BODY[] may come from the sink. A sunk BODY[HEADER] fails the String test below and
      // makes the response unreadable, so a sink should take BODY[] alone.
      if (value.kind == Token::Sunk && key == "BODY[]") {
        item.sunk_body = value.handle;
        continue;
      }
      if (value.kind != Token::String) return std::nullopt;
      (key == "BODY[]" ? item.body : item.header) = std::move(value.text);
    } else if (!skip_value(c, c.next())) {
      // Items the client does not read, such as FLAGS (\Seen), are skipped whole so that the next
      // token is again an item name.
      return std::nullopt;
    }
  }
  return item;
}

std::optional<FetchLiteral> fetch_literal_ahead(std::string_view text) {
  if (!text.starts_with("* ")) return std::nullopt;
  std::string_view rest = text.substr(2);
  const std::size_t digits = rest.find(' ');
  const auto sequence = to_u32(rest.substr(0, digits));
  if (!sequence) return std::nullopt;
  // Without a space `digits` is npos and this removes nothing; the text is then all digits and
  // fails the FETCH test.
  rest.remove_prefix(digits + 1);
  if (rest.size() < 7 || !iequal(rest.substr(0, 7), "FETCH (")) return std::nullopt;
  rest.remove_prefix(7);
  // The announcement "{n}" at the end, right after the item's name.
  const std::size_t open = rest.rfind('{');
  if (open == std::string_view::npos || open < 2 || rest[open - 1] != ' ') return std::nullopt;
  // In "UID 17 BODY[] {120}" the brace is at 14 and the space before it at 13. The search back
  // from 12 finds the space at 6, so the name is the 6 characters from 7: BODY[].
  const std::size_t name_start = rest.find_last_of(" (", open - 2) + 1;  // npos + 1 is 0
  FetchLiteral out{*sequence, std::nullopt, upper(rest.substr(name_start, open - 1 - name_start))};
  // The UID when an earlier item gave it: "UID n" among the words before.
  const std::string_view before = rest.substr(0, name_start);
  std::size_t at = 0;
  std::string_view previous;
  while (at < before.size()) {
    const std::size_t end = before.find_first_of(" ()", at);
    const std::string_view word = before.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (!word.empty()) {
      // A word counts as the UID only right after the word UID. Parentheses separate words like
      // spaces do, so an earlier list such as FLAGS (\Seen) does no harm.
      if (iequal(previous, "UID")) {
        if (const auto uid = to_u32(word)) out.uid = uid;
      }
      previous = word;
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return out;
}

std::optional<BodyLiteral> body_literal_ahead(std::string_view text) {
  const auto literal = fetch_literal_ahead(text);
  if (!literal || literal->item != "BODY[]") return std::nullopt;
  return BodyLiteral{literal->sequence, literal->uid};
}

// Escapes nothing but the quote and the backslash; a text for which needs_literal is true cannot
// go this way.
std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

bool needs_literal(std::string_view text) {
  // Unsigned, because with a signed char the comparison with 0x80 would never hold.
  for (unsigned char c : text) {
    if (c >= 0x80 || c == '\r' || c == '\n' || c == '\0') return true;
  }
  return false;
}

}  // namespace quorvel::mail::imap
