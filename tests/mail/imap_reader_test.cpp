// The IMAP response reader and parser on byte streams cut at every point, and the argument quoting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/imap/parser.hpp"
#include "mail/imap/response_reader.hpp"

namespace quorvel::mail::imap {
namespace {

// Feeds `stream` in pieces of `piece` bytes and collects every complete response.
std::vector<RawResponse> read_all(std::string_view stream, std::size_t piece, ResponseReader& reader) {
  std::vector<RawResponse> out;
  // Feed may stop before the end of a chunk, here at the end of a response, so the inner loop
  // offers it the rest. Chunk and stream advance by the same count to stay aligned, and a ready
  // response is taken before the next feed. The error checks matter for termination: after an
  // error feed uses 0 bytes, so neither view would ever shrink.
  while (!stream.empty() && !reader.error()) {
    std::string_view chunk = stream.substr(0, piece);
    while (!chunk.empty() && !reader.error()) {
      const std::size_t used = reader.feed(chunk);
      chunk.remove_prefix(used);
      stream.remove_prefix(used);
      if (reader.ready()) out.push_back(reader.take());
    }
  }
  return out;
}

// The announced sizes must match the bytes that follow: {12} covers "Hello", CR LF and "World" (5
// + 2 + 5), {0} covers nothing, and {4} covers "A{1}". The third response ends in a bare LF, which
// the reader must accept as a line end too.
const std::string kStream =
    "* OK [CAPABILITY IMAP4rev1] ready\r\n"
    "* 1 FETCH (UID 7 BODY[] {12}\r\nHello\r\nWorld UID 7)\r\n"
    "* 2 FETCH (UID 8 BODY[HEADER] {0}\r\n)\n"
    "* LIST () \"/\" {4}\r\nA{1}\r\n"
    "A1 OK done\r\n";

TEST(ResponseReader, GivesTheSameResponsesWhereverTheStreamIsCut) {
  for (std::size_t piece = 1; piece <= kStream.size(); ++piece) {
    ResponseReader reader;
    const auto got = read_all(kStream, piece, reader);
    ASSERT_FALSE(reader.error()) << piece;
    ASSERT_EQ(got.size(), 5u) << piece;
    EXPECT_EQ(got[0].text, "* OK [CAPABILITY IMAP4rev1] ready");
    // The announcement {12} stays in the text as a placeholder, while the literal's bytes and the
    // line break before them are left out. The text after the literal is joined straight on.
    EXPECT_EQ(got[1].text, "* 1 FETCH (UID 7 BODY[] {12} UID 7)");
    EXPECT_EQ(got[1].literals, std::vector<std::string>{"Hello\r\nWorld"});
    EXPECT_EQ(got[2].literals, std::vector<std::string>{""});
    // A literal's bytes are never read as an announcement of their own.
    EXPECT_EQ(got[3].literals, std::vector<std::string>{"A{1}"});
    EXPECT_EQ(got[4].text, "A1 OK done");
  }
}

TEST(ResponseReader, RefusesWhatWouldGrowPastItsCaps) {
  // A null error marks a stream that must be accepted: a literal of exactly 64 bytes fits a cap of
  // 64, while 65 does not. The 23-digit size does not fit in 64 bits and must be refused, not
  // wrapped to a small number. The {7+} form counts as 7 bytes against its cap of 6. The last
  // stream has no line end, so the line cap must act while the line is still arriving.
  struct Case {
    const char* stream;
    std::size_t max_literal, max_line;
    const char* error;
  } cases[] = {
      {"* 1 FETCH (BODY[] {65}\r\n", 64, 1000, "literal too large"},
      {"* 1 FETCH (BODY[] {64}\r\n", 64, 1000, nullptr},
      {"* 1 FETCH (BODY[] {99999999999999999999999}\r\n", 64, 1000, "literal too large"},
      {"* 1 FETCH (BODY[] {7+}\r\n", 6, 1000, "literal too large"},
      {"* OK a line longer than ten bytes", 64, 10, "response line too long"},
  };
  for (const auto& c : cases) {
    ResponseReader reader(c.max_literal, c.max_line);
    reader.feed(c.stream);
    if (c.error) {
      ASSERT_TRUE(reader.error()) << c.stream;
      EXPECT_EQ(*reader.error(), c.error);
      // An error is final: later input is left unconsumed.
      EXPECT_EQ(reader.feed("more"), 0u);
    } else {
      EXPECT_FALSE(reader.error()) << c.stream;
    }
  }
}

TEST(ResponseReader, HoldsNoMoreThanAResponseOrAReplyMay) {
  // Without line breaks this response comes to 95 bytes: 22 + 12 + 1 of text and 30 + 30 of
  // literals. That is above the cap of 80 used first, and below the 200 and 100 used afterwards.
  const std::string two = "* 1 FETCH (BODY[] {30}\r\n" + std::string(30, 'a') + " BODY[] {30}\r\n" + std::string(30, 'b') + ")\r\n";
  {
    ResponseReader reader(64, 1000, 80);  // the second literal would make the response hold more than 80
    read_all(two, 7, reader);
    ASSERT_TRUE(reader.error());
    // The message states the cap in whole MiB, so 80 bytes show as 0.
    EXPECT_EQ(*reader.error(), "respuesta del servidor de más de 0 MiB");
  }
  {
    ResponseReader reader(64, 1000, 200);
    reader.limit_held(100);  // each response is small enough; the two together are not
    const auto got = read_all(two + two, 7, reader);
    // Taking a response does not give its bytes back to the limit of the reply: the first 95 still
    // count when the second response arrives, and 190 would pass 100.
    EXPECT_EQ(got.size(), 1u);
    ASSERT_TRUE(reader.error());
  }
  {
    ResponseReader reader(64, 1000, 200);
    reader.limit_held(100);
    EXPECT_EQ(read_all(two, 7, reader).size(), 1u);
    // Calling limit_held again restarts the count. Without it, the second 95 bytes would fail as
    // in the block above.
    reader.limit_held(100);  // a new reply
    EXPECT_EQ(read_all(two, 7, reader).size(), 1u);
    EXPECT_FALSE(reader.error());
  }
}

// Wants the BODY[] literal of UID 7 only.
struct PickySink : LiteralSink {
  bool wanted(std::string_view text) override { return text.find("UID 7 BODY[]") != std::string_view::npos; }
  // Declining here does not discard the literal: a wanted one that the sink does not open is kept
  // in the response, which is how "Hello" reaches parse_fetch below.
  std::optional<std::uint32_t> open(std::string_view, std::uint64_t) override { return std::nullopt; }
  void write(std::string_view) override {}
  void close() override {}
};

TEST(ResponseReader, ReadsTheLiteralsItsSinkDoesNotWantToNowhere) {
  const std::string stream = "* 1 FETCH (UID 9 BODY[] {40}\r\n" + std::string(40, 'x') + ")\r\n" +
                             "* 2 FETCH (UID 7 BODY[] {5}\r\nHello)\r\n";
  for (std::size_t piece = 1; piece <= stream.size(); piece += 5) {
    PickySink sink;
    // The first response has 29 bytes of text, so its 40-byte literal would bring it to 69. The
    // second needs 28 + 5 = 33 and fits.
    ResponseReader reader(64, 1000, 40);  // the unwanted literal would make its response hold more
    reader.set_sink(&sink);
    auto got = read_all(stream, piece, reader);
    ASSERT_FALSE(reader.error()) << piece;
    ASSERT_EQ(got.size(), 2u);
    // A discarded literal leaves an empty string in its place, so the literals still line up with
    // the announcements in the text.
    EXPECT_EQ(got[0].literals, std::vector<std::string>{""});
    const auto unwanted = parse_fetch(got[0]);
    ASSERT_TRUE(unwanted);
    EXPECT_EQ(unwanted->uid, 9u);
    // The body is absent, not empty, so a discarded literal cannot be mistaken for a message of 0
    // bytes.
    EXPECT_FALSE(unwanted->body);
    EXPECT_EQ(parse_fetch(got[1])->body, std::string("Hello"));
  }
}

// Feeds once, so the stream must hold one complete response; anything after it would be lost with
// the local reader.
RawResponse one(const std::string& stream) {
  ResponseReader reader;
  reader.feed(stream);
  EXPECT_TRUE(reader.ready()) << stream;
  return reader.take();
}

TEST(Parser, ReadsListEntries) {
  struct Case {
    const char* line;
    std::string name;
    std::optional<char> delimiter;
    std::vector<std::string> attributes;
  } cases[] = {
      {"* LIST (\\HasNoChildren) \"/\" INBOX\r\n", "INBOX", '/', {"\\HasNoChildren"}},
      {"* LIST (\\Noselect \\HasChildren) \"/\" \"Archivo\"\r\n", "Archivo", '/', {"\\Noselect", "\\HasChildren"}},
      {"* LIST (\\HasNoChildren \\Junk) \".\" \"Correo \\\"no\\\" deseado\"\r\n", "Correo \"no\" deseado", '.',
       {"\\HasNoChildren", "\\Junk"}},
      {"* LIST () NIL {9}\r\nA&APE-o 1\r\n", "A&APE-o 1", std::nullopt, {}},
      {"* list (\\Marked) \"\\\\\" Enviados\r\n", "Enviados", '\\', {"\\Marked"}},
  };
  // The name may be an atom, a quoted string with its escapes undone, or a literal, whose "&APE-"
  // comes back undecoded. A NIL delimiter becomes nullopt, and the keyword matches in any case.
  for (const auto& c : cases) {
    const auto entry = parse_list(one(c.line));
    ASSERT_TRUE(entry) << c.line;
    EXPECT_EQ(entry->name, c.name);
    EXPECT_EQ(entry->delimiter, c.delimiter);
    EXPECT_EQ(entry->attributes, c.attributes);
  }
  // An attribute list left open or an entry without a name gives no result at all, not a partly
  // filled one.
  EXPECT_FALSE(parse_list(one("* LIST (\\HasNoChildren \"/\" INBOX\r\n")));
  EXPECT_FALSE(parse_list(one("* LIST (\\HasNoChildren) \"/\"\r\n")));
  EXPECT_TRUE(parse_list(one("* LIST (\\Noselect) \"/\" X\r\n"))->no_select());
  EXPECT_TRUE(parse_list(one("* LIST (\\NOSELECT) \"/\" X\r\n"))->no_select());
}

TEST(Parser, ReadsMailboxStatusAndSearch) {
  // This value is above the signed 32-bit maximum of 2147483647, so it has to be read as unsigned.
  // The eleven-digit one below exceeds 32 bits altogether and is refused, not truncated.
  EXPECT_EQ(parse_uid_validity(one("* OK [UIDVALIDITY 3857529045] UIDs valid\r\n")), 3857529045u);
  EXPECT_FALSE(parse_uid_validity(one("* OK [UIDNEXT 5] next\r\n")));
  EXPECT_FALSE(parse_uid_validity(one("* OK [UIDVALIDITY 99999999999] too big\r\n")));
  const auto head = untagged_head(one("* 23 EXISTS\r\n"));
  ASSERT_TRUE(head);
  EXPECT_EQ(head->number, 23u);
  EXPECT_EQ(head->word, "EXISTS");

  EXPECT_EQ(parse_search(one("* SEARCH 3 17 4294967295\r\n")), (std::vector<std::uint32_t>{3, 17, 4294967295u}));
  // A search without hits gives an empty list, which callers can tell from the nullopt of a
  // malformed reply.
  EXPECT_EQ(parse_search(one("* SEARCH\r\n")), std::vector<std::uint32_t>{});
  EXPECT_FALSE(parse_search(one("* SEARCH 3 x\r\n")));
}

TEST(Parser, ReadsFetchItemsAndMovesTheLiteralsOut) {
  auto r = one("* 4 FETCH (FLAGS (\\Seen (nested)) UID 12 RFC822.SIZE 345 BODY[] {5}\r\nab\r\nc BODY[HEADER] NIL)\r\n");
  const auto item = parse_fetch(r);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->uid, 12u);
  EXPECT_EQ(item->size, 345u);
  EXPECT_EQ(item->body, std::string("ab\r\nc"));
  EXPECT_FALSE(item->header);

  auto quoted_header = one("* 1 FETCH (BODY[HEADER] \"Subject: x\" UID 2)\r\n");
  EXPECT_EQ(parse_fetch(quoted_header)->header, std::string("Subject: x"));

  for (const char* bad : {"* 1 FETCH (UID x)\r\n", "* 1 FETCH (UID 3\r\n", "* 1 FETCH UID 3\r\n",
                          "* 1 FETCH (BODY[] {3}\r\nabc UID)\r\n"}) {
    auto response = one(bad);
    EXPECT_FALSE(parse_fetch(response)) << bad;
  }
}

// A server may nest lists as deep as its line allows: an item skipped that way costs no stack, and
// what follows it is still read; a list that never closes is malformed.
TEST(Parser, SkipsItemsNestedAnyDepth) {
  const std::size_t depth = 1'000'000;
  auto deep = one("* 1 FETCH (X-ITEM " + std::string(depth, '(') + std::string(depth, ')') + " UID 7)\r\n");
  const auto item = parse_fetch(deep);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->uid, 7u);
  // The single closing parenthesis ends just the innermost list, so the line runs out with a
  // million still open.
  auto unclosed = one("* 1 FETCH (X-ITEM " + std::string(depth, '(') + " UID 7)\r\n");
  EXPECT_FALSE(parse_fetch(unclosed));
}

TEST(Parser, ClassifiesResponses) {
  const auto tagged = classify(one("A7 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n"));
  ASSERT_TRUE(tagged);
  EXPECT_EQ(tagged->kind, ResponseKind::Tagged);
  EXPECT_EQ(tagged->tag, "A7");
  EXPECT_EQ(tagged->status, Status::No);
  EXPECT_EQ(tagged->rest, "[AUTHENTICATIONFAILED] Authentication failed.");
  EXPECT_EQ(classify(one("+ go ahead\r\n"))->kind, ResponseKind::Continuation);
  EXPECT_EQ(classify(one("* BYE\r\n"))->kind, ResponseKind::Untagged);
  EXPECT_EQ(classify(one("A1 ok\r\n"))->status, Status::Ok);
  EXPECT_FALSE(classify(one("\r\n")));
  EXPECT_FALSE(classify(one("garbage\r\n")));
}

// Takes the BODY[] literals of FETCH responses, as the archive does, and keeps what it was given.
struct BodySink : LiteralSink {
  std::vector<std::string> bodies;
  std::vector<BodyLiteral> announced;
  int closed = 0;
  std::optional<std::uint32_t> open(std::string_view text, std::uint64_t) override {
    const auto literal = body_literal_ahead(text);
    if (!literal) return std::nullopt;
    announced.push_back(*literal);
    // The entry is added before any bytes come, so a literal of 0 bytes has its body too. Write
    // gets no number and appends to the last entry, which works because one literal is received at
    // a time.
    bodies.emplace_back();
    return static_cast<std::uint32_t>(bodies.size() - 1);
  }
  void write(std::string_view bytes) override { bodies.back() += bytes; }
  void close() override { ++closed; }
};

TEST(ResponseReader, SendsTheLiteralsItsSinkTakesThereWhereverTheStreamIsCut) {
  const std::string stream =
      "* 1 FETCH (UID 7 BODY[HEADER] {3}\r\nh\r\n BODY[] {12}\r\nHello\r\nWorld)\r\n"
      "* 2 FETCH (BODY[] {0}\r\n UID 8)\r\n"
      "* LIST () \"/\" {4}\r\nA{1}\r\n"
      "A1 OK done\r\n";
  for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
    BodySink sink;
    ResponseReader reader;
    reader.set_sink(&sink);
    auto got = read_all(stream, piece, reader);
    ASSERT_FALSE(reader.error()) << piece;
    ASSERT_EQ(got.size(), 4u) << piece;
    EXPECT_EQ(sink.bodies, (std::vector<std::string>{"Hello\r\nWorld", ""})) << piece;
    EXPECT_EQ(sink.closed, 2);
    // The second response gives its UID after the literal, so it is unknown when the sink is asked
    // and only the sequence number 2 identifies the message. Parsing the finished response
    // supplies UID 8.
    EXPECT_EQ(sink.announced, (std::vector<BodyLiteral>{{1, 7u}, {2, std::nullopt}}));
    // The header and the LIST name stay in their responses.
    auto first = parse_fetch(got[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->uid, 7u);
    EXPECT_EQ(first->header, std::string("h\r\n"));
    EXPECT_FALSE(first->body);
    // This is the number open returned, here an index into sink.bodies, and it links the response
    // to the bytes stored elsewhere.
    EXPECT_EQ(first->sunk_body, 0u);
    auto second = parse_fetch(got[1]);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->uid, 8u);
    EXPECT_EQ(second->sunk_body, 1u);
    EXPECT_EQ(parse_list(got[2])->name, "A{1}");
  }
}

TEST(ResponseReader, DropsTheRestOfALiteralWhoseSinkIsTakenAway) {
  BodySink sink;
  ResponseReader reader;
  reader.set_sink(&sink);
  std::string_view stream = "* 1 FETCH (BODY[] {10}\r\n01234";
  stream.remove_prefix(reader.feed(stream));
  reader.set_sink(nullptr);
  // The reader still counts the 5 bytes left of the announced 10. It drops "56789" and resumes
  // reading text at " UID 3)"; losing that count would turn message bytes into protocol text.
  const auto got = read_all("56789 UID 3)\r\nA1 OK done\r\n", 4, reader);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(sink.bodies, std::vector<std::string>{"01234"});
  // Close marks a literal received whole by the sink, so one cut short must not trigger it.
  EXPECT_EQ(sink.closed, 0);
  EXPECT_EQ(got[0].literals, std::vector<std::string>{""});
  EXPECT_EQ(got[1].text, "A1 OK done");
}

TEST(Parser, FindsTheMessageOfABodyLiteralBeforeItsBytes) {
  struct Case {
    const char* text;
    std::optional<BodyLiteral> literal;
  } cases[] = {
      {"* 3 FETCH (UID 17 BODY[] {120}", BodyLiteral{3, 17u}},
      {"* 3 fetch (uid 17 body[] {120}", BodyLiteral{3, 17u}},
      {"* 3 FETCH (BODY[] {120}", BodyLiteral{3, std::nullopt}},
      {"* 3 FETCH (FLAGS (\\Seen) UID 5 BODY[HEADER] {4} BODY[] {9}", BodyLiteral{3, 5u}},
      {"* 3 FETCH (UID 17 BODY[HEADER] {120}", std::nullopt},
      {"* 3 FETCH (UID 17 XBODY[] {120}", std::nullopt},
      {"* LIST () \"/\" {4}", std::nullopt},
      {"* x FETCH (BODY[] {1}", std::nullopt},
      {"A1 FETCH (BODY[] {1}", std::nullopt},
  };
  // The text ends at the announcement, and the item just before it decides: an earlier
  // BODY[HEADER] literal is passed over, and XBODY[] must not match by its ending.
  for (const auto& c : cases) EXPECT_EQ(body_literal_ahead(c.text), c.literal) << c.text;
}

TEST(Quoting, EscapesOrSendsAsLiteral) {
  EXPECT_EQ(quoted(""), "\"\"");
  EXPECT_EQ(quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_FALSE(needs_literal("plain text with \"quotes\""));
  // Non-ASCII bytes, CR and LF cannot go in a quoted string. The first string is split because "a"
  // is a hex digit and would otherwise be read as part of the \xb1 escape.
  for (const char* s : {"contrase\xc3\xb1" "a", "two\r\nlines", "lf\n"}) EXPECT_TRUE(needs_literal(s)) << s;
  // The explicit length keeps the NUL in the view; built from the pointer alone, it would end at
  // "nul".
  EXPECT_TRUE(needs_literal(std::string_view("nul\0", 4)));
}

}  // namespace
}  // namespace quorvel::mail::imap
