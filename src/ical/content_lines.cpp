/*
 * Turns raw iCalendar text into logical lines and takes single lines apart. Unfolding comes first
 * and builds the joined text; a line is then cut into name part and value, and parameters are
 * looked up in that name part. The pieces are views, so they depend on the text they were cut
 * from.
 */
#include "ical/content_lines.hpp"

#include "text/text.hpp"

namespace quorvel::ical {

namespace {

// The first `c` of `text` from `from` on that stands outside double quotes.
std::size_t find_unquoted(std::string_view text, char c, std::size_t from = 0) {
  // The scan assumes that `from` itself lies outside quotes; started inside a quoted value, it
  // would take quoted and plain text the wrong way round.
  bool quoted = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    else if (text[i] == c && !quoted) return i;
  }
  return std::string_view::npos;
}

}  // namespace

UnfoldedLines unfold_lines(std::string_view text) {
  UnfoldedLines out;
  out.buffer.reserve(text.size());  // never outgrown: the logical lines are never longer than the text
  std::vector<std::size_t> starts;
  std::size_t pos = 0;
  while (true) {
    const std::size_t lf = text.find('\n', pos);
    const bool last = lf == std::string_view::npos;
    std::string_view line = text.substr(pos, (last ? text.size() : lf) - pos);
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    // A blank at the start of the very first line joins nothing, as no line stands before it.
    // "AB\r\n CD" becomes "ABCD".
    if (!starts.empty() && !line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      out.buffer.append(line.substr(1));
    } else {
      while (line.ends_with('\r')) line.remove_suffix(1);
      // Offsets are kept while the buffer still grows; the views are made from them at the end,
      // each line ending where the next one starts.
      starts.push_back(out.buffer.size());
      out.buffer.append(line);
    }
    if (last) break;
    pos = lf + 1;
  }
  out.lines.reserve(starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : out.buffer.size();
    out.lines.emplace_back(out.buffer.data() + starts[i], end - starts[i]);
  }
  return out;
}

std::optional<PropertyLine> split_property(std::string_view line) {
  // Parameters begin at the first semicolon; only their quoted values can hold a colon.
  const std::size_t semi = line.find(';');
  const std::size_t plain = line.find(':');
  // In `CN;X="a:b":v` the quoted colon is passed over and the value is `v`. In `SUMMARY:a;b` the
  // colon comes first, so the semicolon belongs to the value.
  const std::size_t colon = semi < plain ? find_unquoted(line, ':', semi) : plain;
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view name_part = line.substr(0, colon);
  return PropertyLine{name_part.substr(0, name_part.find(';')), name_part, line.substr(colon + 1)};
}

std::optional<std::string_view> find_param(std::string_view name_part, std::string_view key) {
  std::size_t at = name_part.find(';');
  while (at != std::string_view::npos) {
    const std::size_t next = find_unquoted(name_part, ';', at + 1);
    const std::string_view piece = name_part.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
    // Cut at the first equals sign, so the value may hold more of them; a piece without one is
    // skipped.
    const std::size_t eq = piece.find('=');
    if (eq != std::string_view::npos && text::iequals(piece.substr(0, eq), key))
      return text::strip_char(piece.substr(eq + 1), '"');
    at = next;
  }
  return std::nullopt;
}

}  // namespace quorvel::ical
