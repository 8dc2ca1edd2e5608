#pragma once
// The IMAP client over one TLS stream: tagged commands, arguments quoted or sent as literals, and
// the replies read up to their tagged completion. A NO or BAD completion, a malformed reply and an
// I/O failure are failures whose text never holds the command that was sent.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mail/imap/failure.hpp"
#include "mail/imap/objects.hpp"
#include "mail/imap/response_reader.hpp"
#include "mail/imap/tls_stream.hpp"

namespace quorvel::mail::imap {

class Client {
 public:
  explicit Client(std::unique_ptr<TlsStream> stream);

  // The server's first response; its content is not examined.
  Expected<void> read_greeting();
  Expected<void> login(const std::string& user, const std::string& password);
  // LIST "" *
  Expected<std::vector<ListEntry>> list();
  // EXAMINE <folder>: read-only, so no flag changes.
  Expected<MailboxStatus> examine(const std::string& folder);
  // UID SEARCH UID <first>:*
  Expected<std::vector<std::uint32_t>> uid_search_from(std::uint32_t first);
  // UID FETCH <uids joined by ","> <items>; `on_item` gets each message as its response completes.
  // With a sink, every literal of the reply is offered to it as it is announced (see LiteralSink).
  Expected<void> uid_fetch(const std::vector<std::uint32_t>& uids, std::string_view items,
                           const std::function<void(FetchItem&&)>& on_item, LiteralSink* sink = nullptr);
  Expected<void> logout();

 private:
  struct Arg {
    std::string text;
    bool is_string = false;  // quoted, or a literal when it must be
  };
  using UntaggedHandler = std::function<Expected<void>(RawResponse&)>;

  Expected<void> run(std::string_view verb, const std::vector<Arg>& args, const UntaggedHandler& untagged);
  Expected<RawResponse> read_response();
  // Reads up to the continuation request of a literal; the command's own completion there is a failure.
  Expected<void> await_continuation(const std::string& tag, const UntaggedHandler& untagged);

  std::unique_ptr<TlsStream> stream_;
  ResponseReader reader_;
  std::string_view pending_;  // bytes read but not yet fed; valid until the next read
  std::uint64_t next_tag_ = 1;
};

// "UID RFC822.SIZE", "UID BODY.PEEK[HEADER]" and "UID BODY.PEEK[]" as the item lists are sent.
inline constexpr std::string_view kFetchSizes = "(UID RFC822.SIZE)";
inline constexpr std::string_view kFetchHeaders = "(UID BODY.PEEK[HEADER])";
inline constexpr std::string_view kFetchWhole = "(UID BODY.PEEK[])";

}  // namespace quorvel::mail::imap
