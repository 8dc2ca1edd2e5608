// Whether the desktop sets an application for a file's type, read through GIO as the opener reads it,
// on a desktop of the test's own: a MIME database that knows .eml and, in one case, a mail program
// set for it in mimeapps.list. Each test runs in a process of its own, so its desktop is the first one
// GIO ever sees there.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/gtk/default_application.hpp"

namespace quorvel::platform::gtk {
namespace {

namespace fs = std::filesystem;

class DefaultApplication : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("quorvel-default-app-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    write(root_ / "share/mime/globs2", "50:message/rfc822:*.eml\n");
    ::setenv("XDG_DATA_DIRS", (root_ / "share").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "home-share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root_ / "etc").c_str(), 1);
    write(root_ / "mail/correo.eml", "From: ana@example.com\r\nSubject: Hola\r\n\r\nTexto\r\n");
  }
  void TearDown() override { fs::remove_all(root_); }

  static void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  fs::path root_;
};

TEST_F(DefaultApplication, NoneSetForTheTypeIsSaidInSpanish) {
  const auto checked = check_default_application(root_ / "mail/correo.eml");
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "ninguna aplicación de este equipo abre archivos .eml");
}

TEST_F(DefaultApplication, OneSetInMimeappsIsFound) {
  write(root_ / "home-share/applications/lector-de-correo.desktop",
        "[Desktop Entry]\nType=Application\nName=Lector de correo\nExec=true %f\nMimeType=message/rfc822;\n");
  write(root_ / "config/mimeapps.list", "[Default Applications]\nmessage/rfc822=lector-de-correo.desktop\n");
  EXPECT_TRUE(check_default_application(root_ / "mail/correo.eml"));
}

TEST_F(DefaultApplication, AFileThatCannotBeReadFails) {
  EXPECT_FALSE(check_default_application(root_ / "mail/no-existe.eml"));
}

TEST(NoApplicationMessage, NamesTheTypeByItsExtension) {
  EXPECT_EQ(no_application_message("correo.eml"), "ninguna aplicación de este equipo abre archivos .eml");
  EXPECT_EQ(no_application_message("LEEME"), "ninguna aplicación de este equipo abre este tipo de archivo");
  EXPECT_EQ(no_application_message(".oculto"), "ninguna aplicación de este equipo abre este tipo de archivo");
}

}  // namespace
}  // namespace quorvel::platform::gtk
