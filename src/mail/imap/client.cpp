/*
 * Runs IMAP commands over one TLS stream and turns the server's answers into values or failures. A
 * command passes through send, which tags and writes it, and finish, which reads responses until
 * that tag completes and hands untagged ones to the command's handler. Both wait through
 * read_response, which moves bytes from the stream into the reader under a moving deadline.
 * Fetches may overlap: fetching_ records what each asked for, and completed_ keeps completions
 * that finish meets before their turn. Once a BYE is recorded in bye_, later commands fail before
 * anything is sent.
 */
#include "mail/imap/client.hpp"

#include <algorithm>

#include "mail/imap/bounded_text.hpp"
#include "mail/imap/parser.hpp"

namespace quorvel::mail::imap {
namespace {

Failure malformed(std::string_view what) { return fail(FailureKind::Protocol, "malformed " + std::string(what)); }

// The completion's status word and text, as the failure's cause: "NO [AUTHENTICATIONFAILED] ...".
Failure rejected(const Classified& c) {
  const char* word = c.status == Status::No ? "NO" : c.status == Status::Bad ? "BAD" : "unexpected completion";
  return fail(FailureKind::Rejected, c.rest.empty() ? std::string(word) : std::string(word) + " " + bounded_cause(c.rest));
}

// An untagged BYE: the server ends the connection, and says why.
bool is_bye(const RawResponse& r) {
  const auto head = untagged_head(r);
  return head && !head->number && head->word == "BYE";
}

}  // namespace

// The reader's sink: FETCH literals that no fetch in progress asked for are read to nowhere; the
// others go to the fetch's own sink, if it has one.
class Client::FetchLiterals : public LiteralSink {
 public:
  FetchLiterals(const Client& client, LiteralSink* inner) : client_(client), inner_(inner) {}
  bool wanted(std::string_view text) override {
    // asked_literal is consulted first, so the inner sink is not offered a literal that no fetch
    // asked for.
    return client_.asked_literal(text) && (inner_ == nullptr || inner_->wanted(text));
  }
  std::optional<std::uint32_t> open(std::string_view text, std::uint64_t size) override {
    return inner_ != nullptr ? inner_->open(text, size) : std::nullopt;
  }
  void write(std::string_view bytes) override { inner_->write(bytes); }
  void close() override { inner_->close(); }

 private:
  const Client& client_;
  LiteralSink* inner_;
};

// The rate floor is raised to at least 1 because read_response divides by it. The idle sink only
// stores the reference to this client here, so it does not matter that later members are not yet
// constructed.
Client::Client(std::unique_ptr<TlsStream> stream, const Timeouts& timeouts)
    : stream_(std::move(stream)),
      reply_time_(timeouts.reply),
      literal_rate_floor_(std::max<std::uint64_t>(timeouts.literal_rate_floor, 1)),
      idle_literals_(std::make_unique<FetchLiterals>(*this, nullptr)) {
  // reader_ is declared after idle_literals_, so it is destroyed first and does not outlive the
  // sink it points to.
  reader_.set_sink(idle_literals_.get());
}

// Defined here because deleting idle_literals_ needs the complete FetchLiterals type, which the
// header only declares.
Client::~Client() = default;

Failure Client::bye_failure(const Classified& c) {
  bye_ = bounded_cause(c.rest);
  return fail(FailureKind::Rejected, *bye_);
}

void Client::begin_reply() {
  reply_start_ = std::chrono::steady_clock::now();
  reply_deadline_ = reply_start_ + reply_time_;
  // Takes the current count as the baseline, so that literal bytes of earlier replies do not
  // lengthen this one's deadline.
  counted_literal_ = reader_.literal_bytes();
  reader_.limit_held(kMaxReply);
}

bool Client::asked_literal(std::string_view text) const {
  const auto literal = fetch_literal_ahead(text);
  if (!literal) return true;
  const bool whole = literal->item == "BODY[]";
  if (!whole && literal->item != "BODY[HEADER]") return false;
  if (!literal->uid) return true;  // whose it is shows once the response is whole
  // Several fetches may be in progress, and one that asked for both this UID and this item is
  // enough. The binary search relies on send_uid_fetch having sorted the UIDs.
  return std::any_of(fetching_.begin(), fetching_.end(), [&](const auto& entry) {
    const Fetching& f = entry.second;
    return (whole ? f.whole : f.header) && std::binary_search(f.uids.begin(), f.uids.end(), *literal->uid);
  });
}

Expected<RawResponse> Client::read_response() {
  using namespace std::chrono;
  for (;;) {
    // One chunk may hold several responses. What the reader does not consume stays in pending_ and
    // is fed on the next call, so a response already received is returned without another read.
    if (!pending_.empty()) pending_.remove_prefix(reader_.feed(pending_));
    if (reader_.error()) return fail(FailureKind::Protocol, *reader_.error());
    if (reader_.ready()) return reader_.take();
    // Each literal byte kept moves the deadline on by its share of the floor, never to more than the
    // reply's time ahead: a message that keeps coming at the floor has no deadline however long it
    // takes, one that stops or slows below it ends within the reply's time.
    const std::uint64_t fresh = std::min<std::uint64_t>(reader_.literal_bytes() - counted_literal_, 1u << 30);
    counted_literal_ = reader_.literal_bytes();
    if (fresh > 0) {
      // With a floor of 1024 bytes a second, 2048 fresh bytes add two seconds. Capping fresh at
      // 2^30 keeps the product near 1.07e18, which fits in 64 bits, signed or not.
      reply_deadline_ = std::min(reply_deadline_ + nanoseconds(fresh * 1'000'000'000 / literal_rate_floor_),
                                 steady_clock::now() + reply_time_);
    }
    // Set again before each read, because the literal bytes just counted may have moved it.
    stream_->set_deadline(reply_deadline_);
    auto chunk = stream_->read_some();
    if (!chunk) {
      // Only a passed deadline gets the time-out text below; other failures keep the stream's own
      // cause.
      if (!stream_->past_deadline()) return chunk.failure();
      const auto waited = duration_cast<seconds>(steady_clock::now() - reply_start_).count();
      return fail(FailureKind::Io, "el servidor no terminó su respuesta en " + std::to_string(waited) + " s");
    }
    pending_ = *chunk;
  }
}

Expected<void> Client::read_greeting() {
  begin_reply();
  auto greeting = read_response();
  if (!greeting) return greeting.failure();
  // A server that greets with BYE refuses the connection: no command would get an answer.
  if (is_bye(*greeting)) {
    if (const auto c = classify(*greeting)) return bye_failure(*c);
  }
  return {};
}

Expected<void> Client::await_continuation(const std::string& tag, const UntaggedHandler& untagged) {
  begin_reply();
  for (;;) {
    auto response = read_response();
    if (!response) return response.failure();
    const auto c = classify(*response);
    if (!c) return malformed("response");
    if (c->kind == ResponseKind::Continuation) return {};
    // A completion in place of the go-ahead means the command is over before its literal was sent,
    // so it is a failure whatever its status.
    if (c->kind == ResponseKind::Tagged && c->tag == tag) return rejected(*c);
    if (c->kind == ResponseKind::Untagged && is_bye(*response)) return bye_failure(*c);
    if (c->kind == ResponseKind::Untagged) {
      // The server may send untagged data before its go-ahead; the command's handler gets it just
      // as it would in finish.
      if (auto handled = untagged(*response); !handled) return handled;
    }
  }
}

Expected<std::string> Client::send(std::string_view verb, const std::vector<Arg>& args, const UntaggedHandler& untagged) {
  // After a BYE nothing more is written; the server's stored text is the answer to each later
  // command.
  if (bye_) return fail(FailureKind::Rejected, *bye_);
  std::string tag = "A" + std::to_string(next_tag_++);
  std::string line = tag + " " + std::string(verb);
  for (const Arg& arg : args) {
    line += ' ';
    if (!arg.is_string) {
      line += arg.text;
    } else if (!needs_literal(arg.text)) {
      line += quoted(arg.text);
    } else {
      // The count is in bytes, not characters. A first argument of five bytes goes out as "A1
      // LOGIN {5}" and a line end, and the bytes themselves must wait for the server's
      // continuation.
      line += "{" + std::to_string(arg.text.size()) + "}\r\n";
      if (auto sent = stream_->write(line); !sent) return sent.failure();
      // Without the flush the announcement could stay buffered while both sides wait for each
      // other.
      if (auto sent = stream_->flush(); !sent) return sent.failure();
      line.clear();
      if (auto go = await_continuation(tag, untagged); !go) return go.failure();
      // The new line starts with the literal's bytes alone, since everything before them has been
      // sent; further arguments are appended after a space.
      line = arg.text;
    }
  }
  line += "\r\n";
  if (auto sent = stream_->write(line); !sent) return sent.failure();
  if (auto sent = stream_->flush(); !sent) return sent.failure();
  return tag;
}

Expected<void> Client::finish(const std::string& tag, const UntaggedHandler& untagged) {
  auto outcome = [](const Classified& c) -> Expected<void> {
    if (c.status == Status::Ok) return {};
    return rejected(c);
  };
  // The completion may have been read while another command was awaited. With A5 and A6 in
  // progress, an "A6 OK" met while awaiting A5 is stored, and finishing A6 then returns without
  // reading.
  if (const auto done = completed_.find(tag); done != completed_.end()) {
    // Moved out before the erase, which would destroy it.
    const Classified c = std::move(done->second);
    completed_.erase(done);
    return outcome(c);
  }
  begin_reply();
  for (;;) {
    auto response = read_response();
    if (!response) return response.failure();
    auto c = classify(*response);
    if (!c) return malformed("response");
    if (c->kind == ResponseKind::Tagged) {
      if (c->tag == tag) return outcome(*c);
      completed_.emplace(c->tag, std::move(*c));
      continue;
    }
    // During logout the BYE comes ahead of the tagged completion, so it goes to the handler like
    // other untagged data and reading continues.
    if (c->kind == ResponseKind::Untagged && !logging_out_ && is_bye(*response)) return bye_failure(*c);
    if (c->kind == ResponseKind::Untagged) {
      // A handler's failure ends the wait at once, leaving the rest of the reply unread.
      if (auto handled = untagged(*response); !handled) return handled;
    }
  }
}

Expected<void> Client::run(std::string_view verb, const std::vector<Arg>& args, const UntaggedHandler& untagged) {
  auto tag = send(verb, args, untagged);
  if (!tag) return tag.failure();
  return finish(*tag, untagged);
}

namespace {
Expected<void> ignore(RawResponse&) { return {}; }
}  // namespace

Expected<void> Client::login(const std::string& user, const std::string& password) {
  // Both are marked as strings, so characters special to IMAP are quoted or sent as a literal
  // instead of being read as syntax.
  return run("LOGIN", {{user, true}, {password, true}}, ignore);
}

Expected<std::vector<ListEntry>> Client::list() {
  std::vector<ListEntry> entries;
  auto done = run("LIST", {{"", true}, {"*", false}}, [&](RawResponse& r) -> Expected<void> {
    const auto head = untagged_head(r);
    // Servers may mix unrelated untagged responses into a reply; they are skipped, and only a LIST
    // response that does not parse is a failure.
    if (!head || head->word != "LIST") return {};
    auto entry = parse_list(r);
    if (!entry) return malformed("LIST response");
    entries.push_back(std::move(*entry));
    return {};
  });
  if (!done) return done.failure();
  return entries;
}

Expected<MailboxStatus> Client::examine(const std::string& folder) {
  MailboxStatus status;
  auto done = run("EXAMINE", {{folder, true}}, [&](RawResponse& r) -> Expected<void> {
    const auto head = untagged_head(r);
    if (!head) return {};
    // The count comes before the word: "* 23 EXISTS" gives 23. If the server repeats it, the last
    // value stands.
    if (head->number && head->word == "EXISTS") status.exists = *head->number;
    if (const auto validity = parse_uid_validity(r)) status.uid_validity = validity;
    return {};
  });
  if (!done) return done.failure();
  return status;
}

Expected<std::vector<std::uint32_t>> Client::uid_search_from(std::uint32_t first) {
  std::vector<std::uint32_t> uids;
  // "*" is the highest UID in the folder, and IMAP ranges work in either order. With first = 101
  // and a highest UID of 100, the server answers 100, so the result can hold a UID below first; it
  // is not filtered here.
  auto done = run("UID SEARCH", {{"UID " + std::to_string(first) + ":*", false}}, [&](RawResponse& r) -> Expected<void> {
    const auto head = untagged_head(r);
    if (!head || head->word != "SEARCH") return {};
    auto found = parse_search(r);
    if (!found) return malformed("SEARCH response");
    // The numbers of several SEARCH responses are joined in the order received, neither sorted nor
    // freed of repeats.
    uids.insert(uids.end(), found->begin(), found->end());
    return {};
  });
  if (!done) return done.failure();
  return uids;
}

// The UIDs 3 and 7 are sent as "3,7". The list must not be empty, since IMAP has no empty set.
Expected<std::string> Client::send_uid_fetch(const std::vector<std::uint32_t>& uids, std::string_view items) {
  std::string set;
  for (const std::uint32_t uid : uids) {
    if (!set.empty()) set += ',';
    set += std::to_string(uid);
  }
  // Neither argument is a string, so send waits for no continuation and reads nothing; responses
  // stay unread until a later wait.
  auto tag = send("UID FETCH", {{set, false}, {std::string(items), false}}, [](RawResponse&) -> Expected<void> { return {}; });
  if (tag) {
    // Recorded before any response to this command can be read, so its literals are already known
    // as asked for when they arrive.
    Fetching& f = fetching_[*tag];
    f.uids = uids;
    // Sorts the copy for asked_literal's binary search; the command itself kept the caller's
    // order.
    std::sort(f.uids.begin(), f.uids.end());
    // The request says BODY.PEEK, which leaves the \Seen flag alone, while the server's answer
    // names the item BODY, the form asked_literal compares with.
    f.whole = items.find("BODY.PEEK[]") != std::string_view::npos;
    f.header = items.find("BODY.PEEK[HEADER]") != std::string_view::npos;
  }
  return tag;
}

Expected<void> Client::await_fetch(const std::string& tag, const std::function<void(FetchItem&&)>& on_item,
                                   LiteralSink* sink) {
  // The sink takes literals while this call reads, however it ends; the fetch is over then.
  FetchLiterals literals(*this, sink);
  struct SinkScope {
    Client& client;
    const std::string& tag;
    // scope is declared after literals and so is destroyed first: the reader is back on the idle
    // sink before the local one goes away, on failure as well as success.
    ~SinkScope() {
      client.reader_.set_sink(client.idle_literals_.get());
      client.fetching_.erase(tag);
    }
  } scope{*this, tag};
  reader_.set_sink(&literals);
  return finish(tag, [&](RawResponse& r) -> Expected<void> {
    const auto head = untagged_head(r);
    if (!head || head->word != "FETCH") return {};
    auto item = parse_fetch(r);
    if (!item) return malformed("FETCH response");
    on_item(std::move(*item));
    return {};
  });
}

Expected<void> Client::uid_fetch(const std::vector<std::uint32_t>& uids, std::string_view items,
                                 const std::function<void(FetchItem&&)>& on_item, LiteralSink* sink) {
  auto tag = send_uid_fetch(uids, items);
  if (!tag) return tag.failure();
  return await_fetch(*tag, on_item, sink);
}

Expected<void> Client::logout() {
  // Set before the command is sent, so that finish already expects the server's BYE.
  logging_out_ = true;
  return run("LOGOUT", {}, ignore);
}

}  // namespace quorvel::mail::imap
