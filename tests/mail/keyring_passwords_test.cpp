// Mail passwords on the desktop's real credential store (gnome-keyring on a private session bus):
// one entry per account id under "Quorvel.Mail", replaced in place, deleted with the account.
#include <gtest/gtest.h>
#include <unistd.h>

#include "mail/passwords.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/secret_store.hpp"

namespace quorvel::mail {
namespace {

TEST(KeyringPasswords, OneEntryPerAccountId) {
  auto platform = platform::gtk::make_gtk_platform();
  platform::Platform& desktop = *platform;
  const std::string a = "cuenta-a-" + std::to_string(getpid());
  const std::string b = "cuenta-b-" + std::to_string(getpid());
  EXPECT_EQ(get_password(desktop, a).error(), "Falta la contraseña de la cuenta");
  ASSERT_TRUE(save_password(desktop, a, "contraseña uno"));
  ASSERT_TRUE(save_password(desktop, a, "contraseña nueva"));
  ASSERT_TRUE(save_password(desktop, b, "otra"));
  EXPECT_EQ(*get_password(desktop, a), "contraseña nueva");
  EXPECT_EQ(*platform::gtk::secret_get("Quorvel.Mail", b), std::optional<std::string>("otra"));
  ASSERT_TRUE(delete_password(desktop, a));
  EXPECT_EQ(get_password(desktop, a).error(), "Falta la contraseña de la cuenta");
  EXPECT_EQ(*get_password(desktop, b), "otra");
  ASSERT_TRUE(delete_password(desktop, b));
}

}  // namespace
}  // namespace quorvel::mail
