#pragma once
// The IMAP client over one TLS stream: tagged commands, arguments quoted or sent as literals, and
// the replies read up to their tagged completion. A NO or BAD completion, a malformed reply and an
// I/O failure are failures whose text never holds the command that was sent; an untagged BYE ends
// the reply with the server's text. Every reply is bounded: in what it holds (kMaxReply), and in
// time (the reply time-out, moved on by the share of the literal rate floor of each literal byte
// received, up to the reply time-out from now: a slow server that keeps sending is waited for).
// FETCH literals of messages nobody asked for, and of items nobody asked for, are read to nowhere.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/imap/failure.hpp"
#include "mail/imap/objects.hpp"
#include "mail/imap/parser.hpp"
#include "mail/imap/response_reader.hpp"
#include "mail/imap/tls_stream.hpp"

namespace quorvel::mail::imap {

// What one reply (every response up to a command's completion) may hold: a batch of the folder pass
// (16 MiB, or one message of up to 60 MiB) with room to spare.
inline constexpr std::uint64_t kMaxReply = 96u * 1024 * 1024;

class Client {
 public:
  explicit Client(std::unique_ptr<TlsStream> stream, const Timeouts& timeouts = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The server's first response; only a BYE there is a failure (with the server's text).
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
  // Whether the server ended the connection with a BYE (every command then fails with its text).
  bool said_bye() const { return bye_.has_value(); }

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
  // The failure of an untagged BYE, kept as the failure of every later command.
  Failure bye_failure(const Classified& c);
  // A reply starts: its time and what it may hold count from here.
  void begin_reply();
  // Whether a FETCH literal announced at the end of `text` is one a fetch in progress asked for
  // (any other literal is kept).
  bool asked_literal(std::string_view text) const;
  class FetchLiterals;
  struct Fetching {
    std::vector<std::uint32_t> uids;  // ascending
    bool whole = false;               // BODY[] asked for
    bool header = false;              // BODY[HEADER] asked for
  };

  std::unique_ptr<TlsStream> stream_;
  std::chrono::milliseconds reply_time_;
  std::uint64_t literal_rate_floor_;
  std::chrono::steady_clock::time_point reply_start_;
  std::chrono::steady_clock::time_point reply_deadline_;
  std::uint64_t counted_literal_ = 0;  // the reader's literal bytes already counted in the deadline
  std::map<std::string, Fetching> fetching_;  // each fetch in progress, by tag
  std::unique_ptr<FetchLiterals> idle_literals_;  // the reader's sink between fetches: keeps nothing
  bool logging_out_ = false;                      // a BYE is the expected answer
  std::optional<std::string> bye_;                // the server's BYE: the connection is over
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
