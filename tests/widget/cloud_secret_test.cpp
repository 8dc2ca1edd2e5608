// The cloud token and link commands as the page calls them, on the in-memory desktop.
#include "desktop/cloud_secret.hpp"

#include <gtest/gtest.h>

#include "desktop_fixture.hpp"

namespace quorvel::testing_desktop {
namespace {

using platform::fake::CredentialCall;

// The base class builds the fake desktop and the application first, so app is ready when the
// commands are installed on it.
class CloudSecretCommands : public DesktopTest {
 protected:
  CloudSecretCommands() { desktop::install_cloud_secret_commands(app); }
};

TEST_F(CloudSecretCommands, TokenRoundTrip) {
  EXPECT_EQ(call("cloud_secret_get", R"({"key":"refresh-token"})"), ok("null"));
  // The value is t"1 with its quote escaped in JSON; the get below must escape it again in its
  // reply.
  EXPECT_EQ(call("cloud_secret_set", R"({"key":"refresh-token","value":"t\"1"})"), ok("null"));
  EXPECT_EQ(call("cloud_secret_get", R"({"key":"refresh-token"})"), ok(R"("t\"1")"));
  EXPECT_EQ(call("cloud_secret_delete", R"({"key":"refresh-token"})"), ok("null"));
  EXPECT_EQ(call("cloud_secret_delete", R"({"key":"refresh-token"})"), ok("null"));
  const CredentialCall get{"get", "Quorvel.Cloud", "refresh-token"};
  const CredentialCall set{"set", "Quorvel.Cloud", "refresh-token"};
  const CredentialCall del{"delete", "Quorvel.Cloud", "refresh-token"};
  // Each command makes exactly one store call, in order. The second delete reaches the store as
  // well, though nothing is left to remove.
  EXPECT_EQ(fake.credential_calls(), (std::vector<CredentialCall>{get, set, get, del, del}));
}

TEST_F(CloudSecretCommands, RefusedKeysAndStoreFailures) {
  const platform::Reply refused{false, "Clave no permitida"};
  // The last key decodes to the right name followed by a NUL, so a comparison that stops at the
  // NUL would wrongly accept it.
  for (const char* args : {R"({"key":"Refresh-token"})", R"({"key":"refresh-tokeN"})", R"({"key":""})",
                           R"({"key":"refresh-token\u0000"})"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(call("cloud_secret_get", args), refused);
    EXPECT_EQ(call("cloud_secret_delete", args), refused);
    std::string set_args(args);
    // Inserted before the closing brace: {"key":""} becomes {"key":"","value":"x"}.
    set_args.insert(set_args.size() - 1, R"(,"value":"x")");
    EXPECT_EQ(call("cloud_secret_set", set_args), refused);
  }
  // The keys were refused before any call to the store.
  EXPECT_TRUE(fake.credential_calls().empty());

  const std::string failure = "Platform secure storage failure: Cannot create an item in a locked collection";
  // From here the key is valid and the store fails; its text must reach the page unchanged.
  fake.set_credential_error(failure);
  for (const char* command : {"cloud_secret_get", "cloud_secret_delete"}) {
    EXPECT_EQ(call(command, R"({"key":"refresh-token"})"), (platform::Reply{false, failure}));
  }
  EXPECT_EQ(call("cloud_secret_set", R"({"key":"refresh-token","value":"v"})"), (platform::Reply{false, failure}));
}

TEST_F(CloudSecretCommands, OpenUrlOpensOnlyWebMailAndPhoneLinks) {
  struct Case {
    std::string url;
    bool opened;
  } cases[] = {
      {"https://meet.example.com/j/123?pwd=a b&x=\"y\"", true},
      {"HTTP://example.com", true},
      {"mailto:ana@example.com?subject=Reunión", true},
      {"tel:+34600000000", true},
      {"", false},
      {"-https://example.com", false},
      {"--help", false},
      {"/etc/passwd", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"vbscript:msgbox(1)", false},
      {"smb://server/share", false},
      {"https:", false},
      {"https:/x", false},
      {"mailto:", false},
      {" https://example.com", false},
      {"example.com", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Cleared for each case, so a line from an earlier URL cannot count for this one.
    fake.clear_lines();
    std::string args;
    // Writes the URL as a quoted JSON string, which keeps the quotes in the first case intact.
    json::write_string(args, c.url);
    // The reply is null whether or not the link was opened, so only the recorded lines tell the
    // two apart.
    EXPECT_EQ(call("open_url", "{\"url\":" + args + "}"), ok("null"));
    EXPECT_EQ(fake.lines(), c.opened ? Lines{"open " + platform::fake::json_string(c.url)} : Lines{});
  }
}

}  // namespace
}  // namespace quorvel::testing_desktop
