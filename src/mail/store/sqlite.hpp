#pragma once
// A thin RAII wrapper over the SQLite C API: a connection, a prepared statement and a transaction
// guard. Values reach SQL only through bound parameters. Errors are SQLite's own message texts.
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "records/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace quorvel::sqlite {

class Statement;

class Connection {
 public:
  // Opens `path` with the given SQLite open flags (SQLITE_OPEN_*).
  static Result<Connection> open(const std::filesystem::path& path, int flags);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs one or more statements that take no parameters (schema batches, BEGIN, COMMIT, pragmas).
  Result<void> exec(const std::string& sql);
  Result<Statement> prepare(std::string_view sql);
  // The statement with `values` bound to ?1, ?2, … (see Statement::bind_all).
  template <typename... V>
  Result<Statement> prepare(std::string_view sql, const V&... values);
  Result<void> set_busy_timeout(int milliseconds);
  // Rows changed by the most recent INSERT, UPDATE or DELETE.
  std::int64_t changes() const;
  std::string last_error() const;
  // Whether a transaction is open (false once SQLite rolled one back by itself).
  bool in_transaction() const;
  // See Statement::handle.
  sqlite3* handle() const { return db_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1 (?1, ?2, …). The text is copied by SQLite.
  Result<void> bind(int index, std::string_view text);
  Result<void> bind(int index, std::int64_t value);
  Result<void> bind_null(int index);
  // Binds `values` to ?1, ?2, … in order: texts, integers (bool as 0 or 1), and optionals of them
  // (none as NULL); the first failure.
  template <typename... V>
  Result<void> bind_all(const V&... values) {
    int index = 0;
    Result<void> bound;
    (void)((bound = bind_value(++index, values)).ok() && ...);
    return bound;
  }

  // true: a row is ready; false: the statement has finished.
  Result<bool> step();
  // Runs the statement to its end, ignoring rows; the rows changed.
  Result<std::int64_t> run();
  Result<void> reset();

  // Column values of the current row (columns numbered from 0). Text is none for a NULL value.
  std::optional<std::string> column_text(int column) const;
  std::int64_t column_int64(int column) const;
  bool column_is_null(int column) const;
  // The raw handles, for the store's own modules (the search index, the checkpoints, the step
  // budget of the queries); nothing outside src/mail/store/ uses them.
  sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend class Connection;
  Result<void> bind_value(int index, std::string_view text) { return bind(index, text); }
  template <std::integral I>
  Result<void> bind_value(int index, I value) {
    return bind(index, static_cast<std::int64_t>(value));
  }
  template <typename T>
  Result<void> bind_value(int index, const std::optional<T>& value) {
    return value ? bind_value(index, *value) : bind_null(index);
  }
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN on construction; ROLLBACK on destruction unless committed.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& connection);
  // BEGIN IMMEDIATE: the write lock is taken now (waiting up to the busy time-out), not at the first write.
  static Result<Transaction> begin_immediate(Connection& connection);
  // BEGIN IMMEDIATE only when the write lock is free at once; the busy time-out is left as it was.
  static Result<Transaction> begin_immediate_now(Connection& connection);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  Result<void> commit();
  Result<void> rollback();

 private:
  explicit Transaction(Connection& connection) : connection_(&connection) {}
  Connection* connection_ = nullptr;  // not owned; none once committed or rolled back
};

template <typename... V>
Result<Statement> Connection::prepare(std::string_view sql, const V&... values) {
  auto st = prepare(sql);
  if (!st) return st;
  if (auto bound = st->bind_all(values...); !bound) return bound;
  return st;
}

}  // namespace quorvel::sqlite
