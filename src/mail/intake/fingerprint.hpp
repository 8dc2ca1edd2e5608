#pragma once
// What identifies a message whatever the server numbers it and whatever the machine's zone: a digest
// of its header block (the bytes up to and including the first empty line, as the server keeps
// them) and its size. A server that renumbers a folder (a new UIDVALIDITY) hands the same bytes back,
// so a message without Message-ID, without Date, or read under another zone is still known again.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel::mail {

// The header block is read up to this many bytes; a header longer than that is identified by them.
inline constexpr std::size_t kFingerprintHeaderBytes = 256 * 1024;

// The header block of a message: up to and including its first empty line (CRLF or LF), at most
// kFingerprintHeaderBytes; the whole text when it has none.
std::string_view header_block(std::string_view message);

// 32 lower-case hex digits: the first half of the SHA-256 of the size (decimal), a line break and
// the header block. `size` is the whole message's size, or 0 for a message fetched as its header only.
std::string message_fingerprint(std::string_view header, std::uint64_t size);

// The fingerprint of the message held in `file` (its header block read from the file, its size the
// file's); empty when the file cannot be read.
std::string file_fingerprint(const std::filesystem::path& file);

}  // namespace quorvel::mail
