#include "mail/store/checkpointer.hpp"

#include <sqlite3.h>

namespace quorvel::sqlite {
namespace {

// SQLite's own default: a checkpoint once the log holds this many pages.
constexpr int kAutoCheckpointPages = 1000;

}  // namespace

Checkpointer::Checkpointer(Connection& writer) : writer_(writer) {
  const char* file = sqlite3_db_filename(writer.handle(), "main");
  if (file == nullptr || *file == '\0') return;
  auto own = Connection::open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  if (!own) return;
  own_.emplace(std::move(*own));
  thread_ = std::thread([this] { run(); });
  sqlite3_wal_hook(writer_.handle(), &Checkpointer::on_commit, this);
}

Checkpointer::~Checkpointer() {
  if (!own_) return;
  sqlite3_wal_autocheckpoint(writer_.handle(), kAutoCheckpointPages);  // puts SQLite's own hook back
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  thread_.join();
}

int Checkpointer::on_commit(void* self, sqlite3*, const char*, int pages) {
  auto* checkpointer = static_cast<Checkpointer*>(self);
  if (pages >= kAutoCheckpointPages) {
    std::lock_guard lock(checkpointer->mutex_);
    checkpointer->pending_ = true;
    checkpointer->changed_.notify_all();
  }
  return SQLITE_OK;
}

void Checkpointer::run() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return pending_ || stopping_; });
      if (!pending_) return;
      pending_ = false;
    }
    // PASSIVE: copies what no reader still needs and never waits for the writer or a reader. A
    // failure leaves the log as it is, for the next one.
    (void)sqlite3_wal_checkpoint_v2(own_->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
}

}  // namespace quorvel::sqlite
