// The cloud token commands against a real Secret Service: gnome-keyring on a private session bus
// (see with_keyring.sh), or, for the unreachable case, no session bus at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <libsecret/secret.h>

#include "desktop/cloud_secret.hpp"
#include "platform/gtk/gtk_platform.hpp"

namespace quorvel::desktop {
namespace {

// The tests share one entry in the keyring, so each starts by deleting it and none depends on what
// another left behind.
class CloudSecretKeyring : public testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp before the delete below, so a run outside the script leaves the
    // user's own keyring alone.
    if (std::getenv("QUORVEL_KEYRING_INSIDE") == nullptr) GTEST_SKIP() << "runs under with_keyring.sh";
    ASSERT_TRUE(cloud_secret_delete(*desktop, "refresh-token").ok());
  }

  // Stores bytes under the token's entry the way another program could, with secret-tool.
  static void store_with_secret_tool(const std::string& printf_bytes) {
    // The text passes through the shell and then printf, which turns octal escapes into raw bytes;
    // it must hold no single quote and no stray percent sign.
    const std::string command = "printf '" + printf_bytes +
                                "' | secret-tool store --label=other service Quorvel.Cloud user refresh-token";
    // A pipeline's status is that of its last command, so zero means secret-tool itself succeeded.
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  std::unique_ptr<platform::Platform> desktop = platform::gtk::make_gtk_platform();
};

TEST_F(CloudSecretKeyring, StoresReplacesReadsAndDeletesTheToken) {
  // A missing entry is a success holding nullopt, not an error, so ok() is checked before the
  // value is looked at.
  auto none = cloud_secret_get(*desktop, "refresh-token");
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_EQ(*none, std::nullopt);

  // Nothing is deleted between rounds, so the second and third set must replace the entry. The
  // empty token comes last: it must read back as an empty string, distinct from the nullopt of no
  // entry.
  for (const std::string token : {"eyJhbGciOi.first", "segundo-tóken ✓", ""}) {
    auto stored = cloud_secret_set(*desktop, "refresh-token", token);
    ASSERT_TRUE(stored.ok()) << stored.error();
    auto read = cloud_secret_get(*desktop, "refresh-token");
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, token);
  }

  EXPECT_TRUE(cloud_secret_delete(*desktop, "refresh-token").ok());
  EXPECT_EQ(*cloud_secret_get(*desktop, "refresh-token"), std::nullopt);
  EXPECT_TRUE(cloud_secret_delete(*desktop, "refresh-token").ok());  // nothing left: still fine
}

TEST_F(CloudSecretKeyring, OtherKeysNeverReachTheStore) {
  ASSERT_TRUE(cloud_secret_set(*desktop, "refresh-token", "kept").ok());
  // Each key is a near miss (a capital, a trailing space, an underscore, nothing), so the match
  // has to be exact.
  for (const std::string key : {"Refresh-token", "refresh-token ", "refresh_token", ""}) {
    SCOPED_TRACE(key);
    auto set = cloud_secret_set(*desktop, key, "other");
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(set.error(), "Clave no permitida");
    EXPECT_EQ(cloud_secret_get(*desktop, key).error(), "Clave no permitida");
    EXPECT_EQ(cloud_secret_delete(*desktop, key).error(), "Clave no permitida");
  }
  // Still "kept" and not "other": the refused set and delete calls left the stored token as it
  // was.
  EXPECT_EQ(*cloud_secret_get(*desktop, "refresh-token"), "kept");
}

TEST_F(CloudSecretKeyring, ASecretThatIsNotTextIsRefused) {
  // printf receives \377\376 and writes the bytes FF FE, neither of which can occur in UTF-8.
  store_with_secret_tool("\\377\\376");
  auto read = cloud_secret_get(*desktop, "refresh-token");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "Data is not UTF-8 encoded");
}

// Adds one more item with the token's attributes to the default collection, beside any there is.
void add_item_beside(const char* label) {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  ASSERT_NE(service, nullptr) << (error ? error->message : "");
  // With no default collection this returns null and leaves error unset, which is why the message
  // below tests error first.
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  // Released before the check, because a failed ASSERT returns from the function at once.
  g_object_unref(service);
  ASSERT_NE(collection, nullptr) << (error ? error->message : "");
  // The table has no free functions and so never frees its keys and values, which are string
  // literals here.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>("Quorvel.Cloud"));
  g_hash_table_insert(attributes, const_cast<char*>("user"), const_cast<char*>("refresh-token"));
  SecretValue* value = secret_value_new("other", -1, "text/plain");
  // SECRET_ITEM_CREATE_NONE adds a second item even though the attributes match an existing one;
  // the replace flag would overwrite the token and leave a single match.
  SecretItem* item = secret_item_create_sync(collection, nullptr, attributes, label, value, SECRET_ITEM_CREATE_NONE,
                                             nullptr, &error);
  // EXPECT rather than ASSERT, so the releases below run on failure too.
  EXPECT_NE(item, nullptr) << (error ? error->message : "");
  if (item != nullptr) g_object_unref(item);
  if (error != nullptr) g_error_free(error);
  secret_value_unref(value);
  g_hash_table_unref(attributes);
  g_object_unref(collection);
}

TEST_F(CloudSecretKeyring, TwoMatchingEntriesAreNamedRatherThanOnePicked) {
  ASSERT_TRUE(cloud_secret_set(*desktop, "refresh-token", "mine").ok());
  add_item_beside("other program");
  auto read = cloud_secret_get(*desktop, "refresh-token");
  ASSERT_FALSE(read.ok());
  // The order in which the store lists its matches is not fixed, so both orders pass. The first
  // label is the one cloud_secret_set gives, the second the one passed above.
  EXPECT_TRUE(read.error() == "Entry is matched by 2 credentials: [refresh-token.Quorvel.Cloud, other program]" ||
              read.error() == "Entry is matched by 2 credentials: [other program, refresh-token.Quorvel.Cloud]")
      << read.error();
  EXPECT_TRUE(cloud_secret_delete(*desktop, "refresh-token").ok());  // removes both
  EXPECT_EQ(*cloud_secret_get(*desktop, "refresh-token"), std::nullopt);
}

// Run with the session bus pointing nowhere.
TEST(CloudSecretWithoutStore, FailsWithTheStoresText) {
  // A plain TEST, since the fixture's SetUp needs a store that answers.
  if (std::getenv("QUORVEL_NO_SESSION_BUS") == nullptr) GTEST_SKIP() << "runs without a session bus";
  auto desktop = platform::gtk::make_gtk_platform();
  auto read = cloud_secret_get(*desktop, "refresh-token");
  ASSERT_FALSE(read.ok());
  // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the text open.
  EXPECT_EQ(read.error().rfind("Couldn't access platform secure storage: ", 0), 0u) << read.error();
  auto stored = cloud_secret_set(*desktop, "refresh-token", "x");
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().rfind("Couldn't access platform secure storage: ", 0), 0u) << stored.error();
}

}  // namespace
}  // namespace quorvel::desktop
