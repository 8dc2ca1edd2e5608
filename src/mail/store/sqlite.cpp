/*
 * Turns SQLite's C calls and result codes into owning objects and Result values. A Connection
 * prepares a Statement, which is bound, stepped and read, while a Transaction sends its BEGIN,
 * COMMIT and ROLLBACK through the same Connection. Errors are read from the connection's handle,
 * so each is copied at once, before another call on that connection can replace it. A Transaction
 * keeps a pointer to its Connection, which must stay where it is and outlive it.
 */
#include "mail/store/sqlite.hpp"

#include <sqlite3.h>

#include <utility>

namespace quorvel::sqlite {

namespace {

Error error_of(sqlite3* db) { return make_error(db ? sqlite3_errmsg(db) : "out of memory"); }

}  // namespace

Result<Connection> Connection::open(const std::filesystem::path& path, int flags) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.string().c_str(), &db, flags, nullptr);
  // SQLite usually hands back a handle even when opening fails; it holds the message and still has
  // to be closed, so the text is copied first. Without a handle, only the code can be put into
  // words.
  if (rc != SQLITE_OK) {
    Error error = db ? error_of(db) : make_error(sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return error;
  }
  return Connection(db);
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

// With sqlite3_close_v2, a connection that still has statements is freed once the last of them is
// finalized. A moved-from connection holds null, for which the call does nothing.
Connection::~Connection() { sqlite3_close_v2(db_); }

Result<void> Connection::exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // The message is SQLite's own allocation: copied, then released with sqlite3_free, which
    // accepts null.
    std::string text = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return make_error(std::move(text));
  }
  return {};
}

// Compiles only the first statement of `sql`; the length is passed along, so the view needs no
// terminating NUL.
Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return error_of(db_);
  }
  return Statement(db_, stmt);
}

Result<void> Connection::set_busy_timeout(int milliseconds) {
  if (sqlite3_busy_timeout(db_, milliseconds) != SQLITE_OK) return error_of(db_);
  return {};
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

std::string Connection::last_error() const { return sqlite3_errmsg(db_); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Result<void> Statement::bind(int index, std::string_view text) {
  if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    return error_of(db_);
  return {};
}

Result<void> Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return error_of(db_);
  return {};
}

Result<void> Statement::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) return error_of(db_);
  return {};
}

Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return error_of(db_);
}

// The count is the connection's, not this statement's: after a SELECT it is still that of the last
// INSERT, UPDATE or DELETE.
Result<std::int64_t> Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return row;
    if (!*row) return sqlite3_changes64(db_);
  }
}

Result<void> Statement::reset() {
  // sqlite3_reset repeats the error of the step before it, so a failure here may be one that
  // `step` already reported. Bound values survive the reset.
  if (sqlite3_reset(stmt_) != SQLITE_OK) return error_of(db_);
  return {};
}

std::optional<std::string> Statement::column_text(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  if (!text) return std::nullopt;
  // The byte count is asked for after the text, so that it measures the UTF-8 form, and it keeps
  // any NUL inside the value.
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::int64_t Statement::column_int64(int column) const { return sqlite3_column_int64(stmt_, column); }

bool Statement::column_is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Result<Transaction> Transaction::begin(Connection& connection) {
  if (auto begun = connection.exec("BEGIN"); !begun) return begun;
  return Transaction(connection);
}

Result<Transaction> Transaction::begin_immediate(Connection& connection) {
  if (auto begun = connection.exec("BEGIN IMMEDIATE"); !begun) return begun;
  return Transaction(connection);
}

// With a time-out of 5000 ms, for example: 5000 is read, 0 is set, a held lock makes BEGIN
// IMMEDIATE fail at once, and 5000 is set again whether or not it began.
Result<Transaction> Transaction::begin_immediate_now(Connection& connection) {
  int waits = 0;
  if (auto st = connection.prepare("PRAGMA busy_timeout"); st && st->step().ok()) waits = static_cast<int>(st->column_int64(0));
  // The busy time-out only changes how long the lock is waited for.
  ignore_outcome(connection.set_busy_timeout(0));
  auto begun = begin_immediate(connection);
  ignore_outcome(connection.set_busy_timeout(waits));
  return begun;
}

Transaction::Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
  if (connection_) ignore_outcome(connection_->exec("ROLLBACK"));
}

Result<void> Transaction::commit() {
  if (!connection_) return make_error("no transaction");
  auto done = connection_->exec("COMMIT");
  // A COMMIT that fails, as on a busy file, can leave the transaction open; the pointer is then
  // kept, so the caller can try again or the destructor rolls back.
  if (done) connection_ = nullptr;
  return done;
}

Result<void> Transaction::rollback() {
  if (!connection_) return make_error("no transaction");
  auto done = connection_->exec("ROLLBACK");
  // Cleared even when ROLLBACK fails, so the destructor does not send a second one.
  connection_ = nullptr;
  return done;
}

}  // namespace quorvel::sqlite
