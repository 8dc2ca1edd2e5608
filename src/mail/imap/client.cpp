#include "mail/imap/client.hpp"

#include "mail/imap/parser.hpp"

namespace quorvel::mail::imap {
namespace {

Failure malformed(std::string_view what) { return fail(FailureKind::Protocol, "malformed " + std::string(what)); }

// The completion's status word and text, as the failure's cause: "NO [AUTHENTICATIONFAILED] ...".
Failure rejected(const Classified& c) {
  const char* word = c.status == Status::No ? "NO" : c.status == Status::Bad ? "BAD" : "unexpected completion";
  return fail(FailureKind::Rejected, c.rest.empty() ? std::string(word) : std::string(word) + " " + c.rest);
}

}  // namespace

Client::Client(std::unique_ptr<TlsStream> stream) : stream_(std::move(stream)) {}

Expected<RawResponse> Client::read_response() {
  for (;;) {
    if (!pending_.empty()) pending_.remove_prefix(reader_.feed(pending_));
    if (reader_.error()) return fail(FailureKind::Protocol, *reader_.error());
    if (reader_.ready()) return reader_.take();
    auto chunk = stream_->read_some();
    if (!chunk) return chunk.failure();
    pending_ = *chunk;
  }
}

Expected<void> Client::read_greeting() {
  auto greeting = read_response();
  if (!greeting) return greeting.failure();
  return {};
}

Expected<void> Client::await_continuation(const std::string& tag, const UntaggedHandler& untagged) {
  for (;;) {
    auto response = read_response();
    if (!response) return response.failure();
    const auto c = classify(*response);
    if (!c) return malformed("response");
    if (c->kind == ResponseKind::Continuation) return {};
    if (c->kind == ResponseKind::Tagged && c->tag == tag) return rejected(*c);
    if (c->kind == ResponseKind::Untagged) {
      if (auto handled = untagged(*response); !handled) return handled;
    }
  }
}

Expected<std::string> Client::send(std::string_view verb, const std::vector<Arg>& args, const UntaggedHandler& untagged) {
  std::string tag = "A" + std::to_string(next_tag_++);
  std::string line = tag + " " + std::string(verb);
  for (const Arg& arg : args) {
    line += ' ';
    if (!arg.is_string) {
      line += arg.text;
    } else if (!needs_literal(arg.text)) {
      line += quoted(arg.text);
    } else {
      line += "{" + std::to_string(arg.text.size()) + "}\r\n";
      if (auto sent = stream_->write(line); !sent) return sent.failure();
      if (auto sent = stream_->flush(); !sent) return sent.failure();
      line.clear();
      if (auto go = await_continuation(tag, untagged); !go) return go.failure();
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
  if (const auto done = completed_.find(tag); done != completed_.end()) {
    const Classified c = std::move(done->second);
    completed_.erase(done);
    return outcome(c);
  }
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
    if (c->kind == ResponseKind::Untagged) {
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
  return run("LOGIN", {{user, true}, {password, true}}, ignore);
}

Expected<std::vector<ListEntry>> Client::list() {
  std::vector<ListEntry> entries;
  auto done = run("LIST", {{"", true}, {"*", false}}, [&](RawResponse& r) -> Expected<void> {
    const auto head = untagged_head(r);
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
    if (head->number && head->word == "EXISTS") status.exists = *head->number;
    if (const auto validity = parse_uid_validity(r)) status.uid_validity = validity;
    return {};
  });
  if (!done) return done.failure();
  return status;
}

Expected<std::vector<std::uint32_t>> Client::uid_search_from(std::uint32_t first) {
  std::vector<std::uint32_t> uids;
  auto done = run("UID SEARCH", {{"UID " + std::to_string(first) + ":*", false}}, [&](RawResponse& r) -> Expected<void> {
    const auto head = untagged_head(r);
    if (!head || head->word != "SEARCH") return {};
    auto found = parse_search(r);
    if (!found) return malformed("SEARCH response");
    uids.insert(uids.end(), found->begin(), found->end());
    return {};
  });
  if (!done) return done.failure();
  return uids;
}

Expected<std::string> Client::send_uid_fetch(const std::vector<std::uint32_t>& uids, std::string_view items) {
  std::string set;
  for (const std::uint32_t uid : uids) {
    if (!set.empty()) set += ',';
    set += std::to_string(uid);
  }
  return send("UID FETCH", {{set, false}, {std::string(items), false}}, [](RawResponse&) -> Expected<void> { return {}; });
}

Expected<void> Client::await_fetch(const std::string& tag, const std::function<void(FetchItem&&)>& on_item,
                                   LiteralSink* sink) {
  // The sink takes literals while this call reads, however it ends.
  struct SinkScope {
    ResponseReader& reader;
    ~SinkScope() { reader.set_sink(nullptr); }
  } scope{reader_};
  reader_.set_sink(sink);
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

Expected<void> Client::logout() { return run("LOGOUT", {}, ignore); }

}  // namespace quorvel::mail::imap
