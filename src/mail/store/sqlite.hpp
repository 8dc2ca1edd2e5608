#pragma once
// A thin RAII wrapper over the SQLite C API: a connection, a prepared statement and a transaction
// guard. Values reach SQL only through bound parameters. Errors are SQLite's own message texts.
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
  Result<void> set_busy_timeout(int milliseconds);
  // Rows changed by the most recent INSERT, UPDATE or DELETE.
  std::int64_t changes() const;
  std::string last_error() const;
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

  // true: a row is ready; false: the statement has finished.
  Result<bool> step();
  // Runs the statement to its end, ignoring rows; the rows changed.
  Result<std::int64_t> run();
  Result<void> reset();

  // Column values of the current row (columns numbered from 0). Text is none for a NULL value.
  std::optional<std::string> column_text(int column) const;
  std::int64_t column_int64(int column) const;
  bool column_is_null(int column) const;
  sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend class Connection;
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

}  // namespace quorvel::sqlite
