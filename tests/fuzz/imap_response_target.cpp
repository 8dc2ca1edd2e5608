// The IMAP response reader and parser on any byte stream: the responses do not depend on where the
// stream is cut, and every parser takes every response without harm.
#include <vector>

#include "check.hpp"
#include "mail/imap/parser.hpp"
#include "mail/imap/response_reader.hpp"

using namespace quorvel;
using namespace quorvel::mail::imap;

namespace {

struct Read {
  std::vector<RawResponse> responses;
  std::optional<std::string> error;
};

// Feeds `stream` in chunks of `chunk_size` bytes, taking each response as it completes.
Read read_in_chunks(std::string_view stream, std::size_t chunk_size) {
  ResponseReader reader;
  Read out;
  while (!stream.empty() && !reader.error()) {
    std::string_view chunk = stream.substr(0, chunk_size);
    const std::size_t used = reader.feed(chunk);
    stream.remove_prefix(used);
    if (reader.ready()) out.responses.push_back(reader.take());
    if (used == 0 && !reader.ready()) break;
  }
  out.error = reader.error();
  return out;
}

void parse_every_way(RawResponse response) {
  (void)classify(response);
  (void)untagged_head(response);
  (void)parse_list(response);
  (void)parse_uid_validity(response);
  (void)parse_search(response);
  (void)parse_fetch(response);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the size of the chunks; the rest is the stream.
  const std::size_t chunk_size = 1 + data[0] % 64;
  const std::string_view stream = fuzz::as_text(data + 1, size - 1);
  const Read whole = read_in_chunks(stream, stream.size() + 1);
  const Read cut = read_in_chunks(stream, chunk_size);
  FUZZ_CHECK(whole.error == cut.error);
  FUZZ_CHECK(whole.responses.size() == cut.responses.size());
  for (std::size_t i = 0; i < whole.responses.size(); ++i) {
    FUZZ_CHECK(whole.responses[i].text == cut.responses[i].text);
    FUZZ_CHECK(whole.responses[i].literals == cut.responses[i].literals);
    parse_every_way(whole.responses[i]);
  }
  return 0;
}
