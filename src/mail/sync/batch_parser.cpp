#include "mail/sync/batch_parser.hpp"

#include <algorithm>

#include "datetime/local_zone.hpp"

namespace quorvel::mail {
namespace {

// The messages of a batch are parsed by this many threads at once (this one and helpers).
constexpr std::size_t kParsers = 3;

}  // namespace

BatchParser::BatchParser(BatchFetcher& fetcher, const SyncContext& context, const std::string& raw,
                         std::uint32_t uid_validity)
    : fetcher_(fetcher), account_id_(context.account.id), raw_(raw), uid_validity_(uid_validity) {
  thread_ = std::thread([this] { run(); });
}

BatchParser::~BatchParser() {
  out_.stop();
  thread_.join();
}

void BatchParser::run() {
  const auto zone = datetime::LocalZone::current();  // looked up once for the pass
  while (auto fetched = fetcher_.next()) {
    ParsedBatch parsed{std::move(fetched->plan), {}, fetched->copies_lost, std::move(fetched->flushed)};
    if (!parsed.copies_lost) {
      const bool full = parsed.plan.full;
      std::vector<FetchedMessage> messages;
      for (std::size_t i = 0; i < fetched->items.size(); ++i) {
        const auto& item = fetched->items[i];
        const auto& bytes = full ? item.body : item.header;
        const auto& copy = fetched->copies[i];
        // A result without UID or bytes is passed over.
        if (!item.uid || (!bytes && !copy)) continue;
        messages.push_back({*item.uid, bytes ? std::string_view(*bytes) : std::string_view(), copy, full});
      }
      // Each thread parses a share of the messages into its own places of the list.
      parsed.messages.resize(messages.size());
      auto parse_share = [&](std::size_t share) {
        for (std::size_t i = share; i < messages.size(); i += kParsers) {
          parsed.messages[i] = prepare_message(account_id_, raw_, uid_validity_, zone, messages[i]);
        }
      };
      std::vector<std::future<void>> helpers;
      for (std::size_t share = 1; share < std::min(kParsers, messages.size()); ++share) {
        helpers.push_back(std::async(std::launch::async, parse_share, share));
      }
      parse_share(0);
      for (auto& helper : helpers) helper.get();
    }
    if (!out_.put(std::move(parsed))) break;
  }
  out_.finish();
}

}  // namespace quorvel::mail
