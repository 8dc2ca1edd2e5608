#pragma once
// The IMAP client over one TLS stream: tagged commands, arguments quoted or sent as literals, and
// the replies read up to their tagged completion. A NO or BAD completion, a malformed reply and an
// I/O failure are failures whose text never holds the command that was sent.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mail/imap/failure.hpp"
#include "mail/imap/objects.hpp"
#include "mail/imap/parser.hpp"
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
  // The same in two steps, so that several can be in progress at once: `send_uid_fetch` sends the
  // command and gives its tag; `await_fetch` reads the server's responses up to that command's
  // completion, handing every FETCH response read meanwhile to `on_item`, whichever command sent
  // before it answers (the caller tells them apart by UID), and offering every literal to `sink`.
  Expected<std::string> send_uid_fetch(const std::vector<std::uint32_t>& uids, std::string_view items);
  Expected<void> await_fetch(const std::string& tag, const std::function<void(FetchItem&&)>& on_item,
                             LiteralSink* sink = nullptr);
  Expected<void> logout();

 private:
  struct Arg {
    std::string text;
    bool is_string = false;  // quoted, or a literal when it must be
  };
  using UntaggedHandler = std::function<Expected<void>(RawResponse&)>;

  Expected<void> run(std::string_view verb, const std::vector<Arg>& args, const UntaggedHandler& untagged);
  // Sends the command (its literal arguments after the server's go-ahead); its tag.
  Expected<std::string> send(std::string_view verb, const std::vector<Arg>& args, const UntaggedHandler& untagged);
  // Reads up to the completion of `tag`; completions of other commands met meanwhile are kept for theirs.
  Expected<void> finish(const std::string& tag, const UntaggedHandler& untagged);
  Expected<RawResponse> read_response();
  // Reads up to the continuation request of a literal; the command's own completion there is a failure.
  Expected<void> await_continuation(const std::string& tag, const UntaggedHandler& untagged);

  std::unique_ptr<TlsStream> stream_;
  ResponseReader reader_;
  std::string_view pending_;  // bytes read but not yet fed; valid until the next read
  std::uint64_t next_tag_ = 1;
  std::map<std::string, Classified> completed_;  // completions read before their command was awaited
};

// "UID RFC822.SIZE", "UID BODY.PEEK[HEADER]" and "UID BODY.PEEK[]" as the item lists are sent.
inline constexpr std::string_view kFetchSizes = "(UID RFC822.SIZE)";
inline constexpr std::string_view kFetchHeaders = "(UID BODY.PEEK[HEADER])";
inline constexpr std::string_view kFetchWhole = "(UID BODY.PEEK[])";

}  // namespace quorvel::mail::imap
