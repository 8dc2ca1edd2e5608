// The JSON reader: any text either fails or gives a value that the writer writes back to the same
// value; the reader that keeps array members as text agrees with it on the value and on the error.
#include "check.hpp"
#include "records/json.hpp"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto value = json::parse(text);
  const auto kept = json::parse_keeping_lists(text);
  FUZZ_CHECK(value.ok() == kept.ok());
  if (!value) {
    FUZZ_CHECK(value.error() == kept.error());
    return 0;
  }
  // Every string the reader gives is valid UTF-8, so the writer's text is JSON again.
  const std::string written = json::to_string(*value);
  const auto again = json::parse(written);
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(*again == *value);
  FUZZ_CHECK(json::to_string(*again) == written);

  // The kept lists, read as values and put back, make the whole value.
  json::Value joined = kept->value;
  for (const auto& [key, list] : kept->lists) {
    auto member = json::parse(list);
    FUZZ_CHECK(member.ok());
    FUZZ_CHECK(member->is_array());
    joined.set(key, std::move(*member));
  }
  FUZZ_CHECK(joined == *value);
  return 0;
}
