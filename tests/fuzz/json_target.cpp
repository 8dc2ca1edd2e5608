// The JSON reader: any text either fails or gives a value that the writer writes back to the same
// value; the reader that keeps array members as text agrees with it: what it refuses the reader
// refuses with the same error, a text it takes but the reader refuses has a kept list that is not
// well formed, and a text both take gives the same value once the kept lists are put back.
#include "check.hpp"
#include "records/json.hpp"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto value = json::parse(text);
  const auto kept = json::parse_keeping_lists(text);
  if (!kept) {
    FUZZ_CHECK(!value.ok());
    FUZZ_CHECK(value.error() == kept.error());
    return 0;
  }
  if (!value) {
    bool one_malformed = false;
    for (const std::string_view list : kept->arrays) one_malformed = one_malformed || !json::kept_list_well_formed(list);
    FUZZ_CHECK(one_malformed);
    return 0;
  }
  for (const std::string_view list : kept->arrays) FUZZ_CHECK(json::kept_list_well_formed(list));
  // Every string the reader gives is valid UTF-8, so the writer's text is JSON again.
  const std::string written = json::to_string(*value);
  const auto again = json::parse(written);
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(*again == *value);
  FUZZ_CHECK(json::to_string(*again) == written);

  // The kept lists, read as values and put back, make the whole value.
  json::Value joined = kept->value;
  for (const auto& [key, list] : kept->lists) {
    auto member = json::parse(list.text);
    FUZZ_CHECK(member.ok());
    FUZZ_CHECK(member->is_array());
    joined.set(key, std::move(*member));
  }
  FUZZ_CHECK(joined == *value);
  return 0;
}
