// Prints the time of the mail panel's search over 100,000 stored messages (p50 and p99 of 200
// queries through the same code as `mail_messages`) beside a plain scan of the same rows in C++
// (the rows read once into memory, then every query matched there), measured in the same run.
// Goals: p50 under 50 ms and p99 under 200 ms; texts of one or two characters p99 under 100 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../../tests/support/temp_dir.hpp"
#include "mail/store/queries.hpp"
#include "mail/store/mail_db.hpp"
#include "mail/store/search_index.hpp"

using namespace quorvel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMessages = 100'000;
constexpr int kQueries = 200;
const char* const kWords[] = {"reunión", "presupuesto", "factura", "viaje", "proyecto", "informe", "cliente",
                              "entrega", "revisión", "contrato", "equipo", "agenda", "pedido", "oferta"};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main() {
  testing::TempDir dir("quorvel-search-bench");
  auto db = mail::open_mail_db(dir.path());
  if (!db) return std::fprintf(stderr, "%s\n", db.error().c_str()), 1;
  std::mt19937 rng(7);
  std::vector<std::string> previews;
  (void)db->exec("BEGIN");
  auto insert = db->prepare(
      "INSERT INTO messages (id, account_id, folder, uid, subject, from_name, from_email, date, preview) "
      "VALUES (?1, ?2, 'INBOX', ?3, ?4, ?5, ?6, ?7, ?8)");
  for (int i = 0; i < kMessages; ++i) {
    std::string subject = std::string(kWords[rng() % 14]) + " " + kWords[rng() % 14] + " " + std::to_string(i);
    std::string preview;
    for (int w = 0; w < 30; ++w) preview += std::string(kWords[rng() % 14]) + " ";
    char date[32];
    std::snprintf(date, sizeof date, "2026-%02d-%02dT%02d:%02d", 1 + i % 12, 1 + i % 28, i % 24, i % 60);
    insert->reset();
    insert->bind(1, "acc|INBOX|1|" + std::to_string(i));
    insert->bind(2, std::string(i % 2 ? "a" : "b"));
    insert->bind(3, static_cast<std::int64_t>(i));
    insert->bind(4, subject);
    insert->bind(5, std::string("Remitente ") + std::to_string(i % 500));
    insert->bind(6, "r" + std::to_string(i % 500) + "@example.com");
    insert->bind(7, std::string(date));
    insert->bind(8, preview);
    (void)insert->run();
    previews.push_back(subject + " " + preview);
  }
  // Indexed for search as the synchronisation leaves its batches.
  if (auto indexed = mail::index_pending_messages(*db); !indexed) return std::fprintf(stderr, "%s\n", indexed.error().c_str()), 1;
  (void)db->exec("COMMIT");

  std::vector<double> ours, scan;
  for (int q = 0; q < kQueries; ++q) {
    const std::string word = kWords[q % 14] + std::string(q % 3 == 0 ? " " + std::to_string(q) : "");
    const auto t0 = Clock::now();
    auto found = mail::query_messages(*db, {q % 2 ? std::optional<std::string>("a") : std::nullopt, std::nullopt, word,
                                            50, 0});
    ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    const auto t1 = Clock::now();
    std::size_t hits = 0;
    for (const auto& p : previews) hits += p.find(word) != std::string::npos;
    scan.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t1).count());
    if (!found || hits == 0) std::fprintf(stderr, "query %d: %zu hits\n", q, hits);
  }
  std::printf("search over %d messages, %d queries (50 per page)\n", kMessages, kQueries);
  std::printf("  mail_messages  p50 %7.2f ms  p99 %7.2f ms (goals 50 and 200 ms)\n", percentile(ours, 0.5),
              percentile(ours, 0.99));
  std::printf("  in-memory scan p50 %7.2f ms  p99 %7.2f ms\n", percentile(scan, 0.5), percentile(scan, 0.99));
  std::printf("  ratio          %7.2fx the scan's p50\n", percentile(ours, 0.5) / percentile(scan, 0.5));

  // Texts of one or two characters, which the trigram index cannot narrow down: the rows that match
  // are found by the four searched columns alone (one function call for the four instead of four
  // LIKEs), newest first within a budget, quick when the text is common, then from the whole table
  // when it is rare; the page's rows are then read by rowid.
  const char* const kShort[] = {"re", "ó", "zq", "49", "a_", "%", "x", "ñq"};
  std::vector<double> short_texts;
  for (int q = 0; q < 40; ++q) {
    const auto t0 = Clock::now();
    auto found = mail::query_messages(*db, {std::nullopt, std::nullopt, std::string(kShort[q % 8]), 50, 0});
    short_texts.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (!found) std::fprintf(stderr, "short query %d failed\n", q);
  }
  std::printf("  1-2 characters p50 %7.2f ms  p99 %7.2f ms (goal p99 100 ms; the index needs three: the rows\n"
              "                 found by the searched columns alone, common texts newest first, rare ones in\n"
              "                 the whole table, then the page's rows by rowid)\n",
              percentile(short_texts, 0.5), percentile(short_texts, 0.99));
  std::printf("  ratio          %7.2fx the in-memory scan's p99\n", percentile(short_texts, 0.99) / percentile(scan, 0.99));
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) std::printf("  load average   %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  return 0;
}
