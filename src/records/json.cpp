// Placeholder bodies until the reader and writer land.
#include "records/json.hpp"

namespace quorvel::json {

Result<Value> parse(std::string_view) { return make_error("not implemented"); }
void write(std::string&, const Value&) {}
std::string to_string(const Value&) { return {}; }
void write_string(std::string&, std::string_view) {}
void write_float(std::string&, double) {}
std::string describe(const Value&) { return {}; }
std::string describe_number(const Number&) { return {}; }
std::string describe_string(std::string_view) { return {}; }

}  // namespace quorvel::json
