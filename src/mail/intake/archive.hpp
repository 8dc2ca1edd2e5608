#pragma once
// The raw copies of one batch in the archive, <data>/mail-archive/<account>/<folder>/<uidvalidity>-<uid>.eml.
// Each copy is written to a temporary sibling and renamed; the batch's copies and their folder are
// brought to the disk together, once, before the batch commits. The batch is also the literal sink
// of its full fetch: each BODY[] goes straight into its copy's temporary file as the bytes arrive,
// so a message is never held in memory whole.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/imap/response_reader.hpp"

namespace quorvel::mail {

class ArchiveBatch : public imap::LiteralSink {
 public:
  // The copies of `folder` of `account` under the data folder; without one, no copies at all.
  ArchiveBatch(const std::optional<std::filesystem::path>& data, const std::string& account, const std::string& folder,
               std::uint32_t uid_validity);
  // Removes the temporary file of every literal that was not kept.
  ~ArchiveBatch() override;
  ArchiveBatch(const ArchiveBatch&) = delete;
  ArchiveBatch& operator=(const ArchiveBatch&) = delete;

  // Writes `bytes` as the copy of message `uid`; its path, or none when it could not be written.
  std::optional<std::filesystem::path> copy(std::uint32_t uid, std::string_view bytes);
  // The literal that went to the sink under `handle`, renamed as the copy of message `uid`; none
  // when its bytes could not all be written (they are then lost).
  std::optional<std::filesystem::path> keep(std::uint32_t handle, std::uint32_t uid);
  // Brings every copy written or kept, and their folder's entries, to the disk; false when the disk
  // did not take them. May run on another thread while nothing else uses the batch.
  bool flush();

  // The sink takes the BODY[] literals of FETCH responses, into "<uidvalidity>-<uid>.eml.tmp" (the
  // message's sequence number in place of the UID when the response gives its UID later). A literal
  // whose file cannot be created stays in the response.
  std::optional<std::uint32_t> open(std::string_view text, std::uint64_t size) override;
  void write(std::string_view bytes) override;
  void close() override;

 private:
  struct Spooled {
    std::filesystem::path temporary;
    bool whole = false;  // every byte written and the file closed without error
    bool kept = false;
  };

  // Creates the folder once; false when there is none or it cannot be made.
  bool ready();
  // Writes out the bytes buffered for the open literal.
  void drain();
  std::filesystem::path copy_path(std::uint32_t uid) const;

  std::optional<std::filesystem::path> dir_;
  std::uint32_t uid_validity_;
  bool made_ = false;
  bool written_ = false;
  std::vector<Spooled> spooled_;
  int fd_ = -1;           // the file of the literal being written
  bool write_failed_ = false;
  std::string buffer_;    // bytes of that literal not yet written
};

}  // namespace quorvel::mail
