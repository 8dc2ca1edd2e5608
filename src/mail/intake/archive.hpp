#pragma once
// The raw copies of one folder's pass in the archive, <data>/mail-archive/<account>/<folder>/
// <uidvalidity>-<uid>.eml. Each copy is written to a temporary sibling and renamed; a batch's copies
// and their folder are brought to the disk together, once, before the batch commits
// (`flush_archive_copies`). The spool is also the literal sink of the pass's full fetches: each
// BODY[] goes straight into its copy's temporary file as the bytes arrive, so a message is never
// held in memory whole.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mail/imap/response_reader.hpp"
#include "mail/intake/copy_files.hpp"

namespace quorvel::mail {

class ArchiveSpool : public imap::LiteralSink {
 public:
  // The copies of `folder` of `account` under the data folder; without one, no copies at all.
  ArchiveSpool(const std::optional<std::filesystem::path>& data, const std::string& account, const std::string& folder,
               std::uint32_t uid_validity);
  // Removes the temporary file of every literal that was not kept.
  ~ArchiveSpool() override;
  ArchiveSpool(const ArchiveSpool&) = delete;
  ArchiveSpool& operator=(const ArchiveSpool&) = delete;

  // Writes `bytes` as the copy of message `uid`; its path, or none when it could not be written.
  std::optional<std::filesystem::path> copy(std::uint32_t uid, std::string_view bytes);
  // The literal that went to the sink under `handle`, renamed as the copy of message `uid`; none
  // when its bytes could not all be written (they are then lost).
  std::optional<std::filesystem::path> keep(std::uint32_t handle, std::uint32_t uid);
  // The literal that went to the sink under `handle` is not wanted: its file is removed now.
  void discard(std::uint32_t handle);
  // The literals of `uids` are coming (their full fetch is planned): their files are made ahead.
  void expect(const std::vector<std::uint32_t>& uids);
  // The folder of the copies; none when there is no data folder or it could not be made.
  const std::optional<std::filesystem::path>& folder() const { return dir_; }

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

  std::filesystem::path data_;
  std::optional<std::filesystem::path> dir_;
  std::uint32_t uid_validity_;
  bool made_ = false;
  std::vector<Spooled> spooled_;
  int fd_ = -1;           // the file of the literal being written
  bool write_failed_ = false;
  std::string buffer_;    // bytes of that literal not yet written
  std::optional<CopyFiles> files_;  // once the folder is made
};

// Removes from `folder` every temporary file ("*.tmp": made ahead, or a copy being streamed when a
// pass ended) and every copy "*.eml" whose file name is not in `stored` (its batch never committed).
void remove_stray_copies(const std::filesystem::path& folder, const std::set<std::string>& stored);

// Brings `copies` (files under `folder`, renamed there) and the folder's entries to the disk: the
// data of each file and one flush of the folder, nothing else of the file system; false when the
// disk did not take any of them.
bool flush_archive_copies(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& copies);

}  // namespace quorvel::mail
