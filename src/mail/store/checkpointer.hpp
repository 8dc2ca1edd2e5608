#pragma once
// Moves a database's write-ahead log into the database file on a thread and a connection of its
// own while one writer goes on committing, so that the writer's commits never wait for a
// checkpoint: in place of the writer's automatic checkpoint, for as long as this lives, a commit
// that leaves the log at its threshold (SQLite's default, 1000 pages) starts one here.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "mail/store/sqlite.hpp"

namespace quorvel::sqlite {

class Checkpointer {
 public:
  // Checkpoints the file that `writer` has open, from a connection opened on it now; with none
  // (the file could not be opened again), the writer keeps its automatic checkpoints.
  explicit Checkpointer(Connection& writer);
  // Runs the checkpoint asked for, if any, then ends; the writer's automatic checkpoints are back.
  ~Checkpointer();
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

 private:
  static int on_commit(void* self, sqlite3* db, const char* name, int pages);
  void run();

  Connection& writer_;
  std::optional<Connection> own_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool pending_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quorvel::sqlite
