/*
 * Makes a random seal, builds the script that stores it, and looks for it on disk. The search
 * encodes the seal once in the stored byte form, then opens each local storage database read-only
 * and compares its value. Any failure along the way counts as not found, so a caller can simply
 * ask again later.
 */
#include "platform/gtk/storage_seal.hpp"

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <system_error>

namespace quorvel::platform::gtk {
namespace {

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

// WebKit keeps each value as UTF-16 (little-endian) in a blob; the seal is ASCII.
std::string utf16le(std::string_view ascii) {
  std::string out;
  out.reserve(ascii.size() * 2);
  for (const char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

bool file_holds_seal(const std::filesystem::path& file, const std::string& expected) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  // Takes ownership before the result is checked, since SQLite usually hands back a handle even
  // when opening fails.
  const std::unique_ptr<sqlite3, CloseDatabase> db(raw);
  if (opened != SQLITE_OK) return false;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db.get(), "SELECT value FROM ItemTable WHERE key = ?1", -1, &statement, nullptr) != SQLITE_OK) {
    return false;
  }
  // Declared after the database so that it is destroyed first: sqlite3_close refuses to close
  // while a statement is still open.
  const std::unique_ptr<sqlite3_stmt, FinalizeStatement> st(statement);
  sqlite3_bind_text(st.get(), 1, kStorageSealKey.data(), static_cast<int>(kStorageSealKey.size()), SQLITE_STATIC);
  if (sqlite3_step(st.get()) != SQLITE_ROW) return false;
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(st.get(), 0));
  const int size = sqlite3_column_bytes(st.get(), 0);
  // The explicit length matters because the text holds zero bytes; a 32-digit seal matches only a
  // blob of 64 bytes.
  return bytes != nullptr && std::string_view(bytes, static_cast<std::size_t>(size)) == expected;
}

}  // namespace

std::string new_storage_seal() {
  std::random_device source;
  std::string seal;
  for (int i = 0; i < 4; ++i) {
    // Eight digits and the terminating zero; padding turns 7 into "00000007", so four parts always
    // make 32 digits.
    std::array<char, 9> part{};
    std::snprintf(part.data(), part.size(), "%08x", static_cast<unsigned>(source()));
    seal += part.data();
  }
  return seal;
}

std::string storage_seal_script(std::string_view seal) {
  // The seal is hexadecimal, so it stands in the script's text as it is.
  return "try { localStorage.setItem('" + std::string(kStorageSealKey) + "', '" + std::string(seal) + "'); } catch (e) {}";
}

bool storage_holds_seal(const std::filesystem::path& dir, std::string_view seal) {
  const std::string expected = utf16le(seal);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".localstorage" && file_holds_seal(it->path(), expected)) return true;
  }
  return false;
}

}  // namespace quorvel::platform::gtk
