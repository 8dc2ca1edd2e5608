#pragma once
// The application data folder, which holds every file of the back end, and the naming rule of the
// raw message archive's folders.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/platform.hpp"

namespace quorvel::mail {

// The application data folder, created with every missing parent (new folders get mode 0700; a
// failure to create is ignored), or none when the platform cannot name one.
std::optional<std::filesystem::path> data_folder(platform::Platform& platform);

// The text callers report when there is no data folder.
inline constexpr std::string_view kNoDataFolder = "Sin carpeta de datos";

// One file-name component made of `text`: every Unicode scalar value gives one character, ASCII
// letters, digits, '-' and '.' stay and everything else becomes '_'; an empty result or one made of
// dots only becomes "_". Bytes that are not valid UTF-8 each count as one character.
std::string sanitize_component(std::string_view text);

// The readable part of an archive name made with a hash: with the hash, well within the 255 bytes of a
// file name.
inline constexpr std::size_t kMaxReadableComponent = 80;

// The archive's folder name for an account id or a raw folder name, one for each text: the text
// itself when it is a plain name (ASCII letters, digits, '-' and '.' only, not dots only, at most
// kMaxReadableComponent bytes), else its `sanitize_component` cut to kMaxReadableComponent bytes,
// "_" and the 16 hexadecimal digits of its 64-bit FNV-1a hash. A plain name never holds "_", so a
// plain name and a hashed one never meet. Archives written before keep their folders: each message's
// raw_path names its copy.
std::string archive_component(std::string_view text);

// The name an account's folder had before archive names were made one for each text (its id's
// `sanitize_component`), when it is not today's name and none of `other_ids` had it too: that folder
// holds this account's earlier copies and nothing of another account's.
std::optional<std::string> earlier_account_component(std::string_view account_id,
                                                     const std::vector<std::string>& other_ids);

// The raw message archive: <data>/mail-archive.
std::filesystem::path mail_archive_root(const std::filesystem::path& data);

// One account's folder of the archive: <data>/mail-archive/<archive_component(account id)>.
std::filesystem::path account_archive_folder(const std::filesystem::path& data, std::string_view account_id);
// One IMAP folder's folder of the archive: <account's folder>/<archive_component(raw name)>.
std::filesystem::path folder_archive_folder(const std::filesystem::path& data, std::string_view account_id,
                                            std::string_view raw_folder);

// mkdir -p where every folder made gets mode 0700. The first failure, if any: callers that do not
// look at it meet it when they write into the folder.
std::error_code create_private_folders(const std::filesystem::path& path);

// Whether a file can be made in `folder`: after create_private_folders, a probe file is created and
// removed again. The cause when not (the system's own error), with `created` telling whether the
// folder itself could not be made.
struct FolderFault {
  bool created = true;
  std::error_code cause;
};
std::optional<FolderFault> unusable_folder(const std::filesystem::path& folder);

}  // namespace quorvel::mail
