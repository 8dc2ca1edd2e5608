// Reads and writes a 10 MB task list and a 10 MB account list with our JSON code and with
// nlohmann-json, in the same run, and prints each throughput and the ratio ours / nlohmann.
//
//   json_bench                 every case, best of several rounds
//   json_bench --once CASE     one run of one case (for valgrind --tool=callgrind: instructions per
//                              byte = total Ir / the byte count it prints); CASE is one of
//                              tasks-read, accounts-read, tasks-write, accounts-write, each
//                              optionally suffixed "-nlohmann".
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "records/json.hpp"
#include "records/records_json.hpp"

using namespace quorvel;
using njson = nlohmann::json;

namespace {

constexpr std::size_t kTarget = 10 * 1024 * 1024;

// The front end's task objects: the twelve members the back end reads and others it skips.
std::string make_task_list() {
  std::string out = "[";
  for (int i = 0; out.size() < kTarget; ++i) {
    if (i) out += ",";
    out += R"({"id":"task-)" + std::to_string(i) + R"(-7f3a9c","kind":")" + (i % 5 ? "task" : "meeting") +
           R"(","title":"Revisar el informe trimestral )" + std::to_string(i) +
           R"(","notes":"Llamar a Ana antes de las 10 \"urgente\"\nLlevar el portátil","dueAt":"2024-05-)" +
           std::to_string(10 + i % 18) + R"(T09:30","startAt":"","progress":)" + std::to_string(i % 100) +
           R"(.5,"recurrence":{"freq":"weekly","interval":1,"weekdays":[1,3,5],"end":"never"},"repeatEvery":)" +
           std::to_string(i % 4 * 30) + R"(,"status":"pending","completedDates":["2024-05-01","2024-05-08"],)" +
           R"("link":"https://meet.example.com/abc-defg-hij","category":"work","createdAt":"2024-04-01T08:00:00.000Z",)" +
           R"("source":"local","reminderSent":false})";
  }
  return out + "]";
}

std::string make_account_list() {
  std::string out = "[";
  for (int i = 0; out.size() < kTarget; ++i) {
    if (i) out += ",";
    out += R"({"id":"acc-)" + std::to_string(i) + R"(","email":"usuario)" + std::to_string(i) +
           R"(@example.com","host":"imap.example.com","port":993,"username":"usuario)" + std::to_string(i) +
           R"(@example.com","category":"personal","enabled":true,"lastSync":)" +
           std::to_string(1715000000000LL + i) + R"(,"lastError":"","uidValidity":)" +
           std::to_string(1700000000 + i) + R"(,"lastUid":)" + std::to_string(i * 7) + "}";
  }
  return out + "]";
}

void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// nlohmann's side: the same records, read member by member with the same required members.
std::vector<TaskDto> nlohmann_tasks(const njson& j) {
  std::vector<TaskDto> list;
  list.reserve(j.size());
  for (const njson& t : j) {
    TaskDto d;
    d.id = t.at("id").get<std::string>();
    d.title = t.at("title").get<std::string>();
    d.dueAt = t.at("dueAt").get<std::string>();
    d.status = t.at("status").get<std::string>();
    if (auto it = t.find("kind"); it != t.end()) d.kind = it->get<std::string>();
    if (auto it = t.find("notes"); it != t.end()) d.notes = it->get<std::string>();
    if (auto it = t.find("startAt"); it != t.end()) d.startAt = it->get<std::string>();
    if (auto it = t.find("progress"); it != t.end()) d.progress = it->get<double>();
    if (auto it = t.find("repeatEvery"); it != t.end()) d.repeatEvery = it->get<std::int64_t>();
    if (auto it = t.find("link"); it != t.end()) d.link = it->get<std::string>();
    if (auto it = t.find("completedDates"); it != t.end()) d.completedDates = it->get<std::vector<std::string>>();
    if (auto it = t.find("recurrence"); it != t.end()) {
      const njson& r = *it;
      if (auto f = r.find("freq"); f != r.end()) d.recurrence.freq = f->get<std::string>();
      if (auto f = r.find("interval"); f != r.end()) d.recurrence.interval = f->get<std::int64_t>();
      if (auto f = r.find("weekdays"); f != r.end()) d.recurrence.weekdays = f->get<std::vector<std::uint32_t>>();
      if (auto f = r.find("end"); f != r.end()) d.recurrence.end = f->get<std::string>();
      if (auto f = r.find("until"); f != r.end()) d.recurrence.until = f->get<std::string>();
      if (auto f = r.find("count"); f != r.end()) d.recurrence.count = f->get<std::int64_t>();
    }
    list.push_back(std::move(d));
  }
  return list;
}

std::vector<MailAccount> nlohmann_accounts(const njson& j) {
  std::vector<MailAccount> list;
  list.reserve(j.size());
  for (const njson& a : j) {
    MailAccount m;
    m.id = a.at("id").get<std::string>();
    m.email = a.at("email").get<std::string>();
    m.host = a.at("host").get<std::string>();
    m.port = a.at("port").get<std::uint16_t>();
    m.username = a.at("username").get<std::string>();
    if (auto it = a.find("category"); it != a.end()) m.category = it->get<std::string>();
    if (auto it = a.find("enabled"); it != a.end()) m.enabled = it->get<bool>();
    if (auto it = a.find("lastSync"); it != a.end()) m.lastSync = it->get<std::int64_t>();
    if (auto it = a.find("lastError"); it != a.end()) m.lastError = it->get<std::string>();
    if (auto it = a.find("uidValidity"); it != a.end()) m.uidValidity = it->get<std::uint32_t>();
    if (auto it = a.find("lastUid"); it != a.end()) m.lastUid = it->get<std::uint32_t>();
    list.push_back(std::move(m));
  }
  return list;
}

std::string nlohmann_write_accounts(const std::vector<MailAccount>& list) {
  njson j = njson::array();
  for (const MailAccount& a : list) {
    njson o;
    o["id"] = a.id;
    o["email"] = a.email;
    o["host"] = a.host;
    o["port"] = a.port;
    o["username"] = a.username;
    o["category"] = a.category;
    o["enabled"] = a.enabled;
    o["lastSync"] = a.lastSync;
    o["lastError"] = a.lastError;
    o["uidValidity"] = a.uidValidity;
    o["lastUid"] = a.lastUid;
    j.push_back(std::move(o));
  }
  return j.dump();
}

struct Inputs {
  std::string tasks = make_task_list();
  std::string accounts = make_account_list();
  njson tasks_nlohmann = njson::parse(tasks);
  quorvel::json::Value tasks_value = quorvel::json::parse(tasks).value();
  std::vector<MailAccount> account_list = mail_account_list_from_json(accounts).value();
};

// One run of a case; returns the number of bytes read or written.
std::size_t run(const std::string& name, Inputs& in) {
  if (name == "tasks-read") {
    auto v = quorvel::json::parse(in.tasks);
    if (!v) fail(v.error());
    auto list = task_list_from_value(*v);
    if (!list) fail(list.error());
    return in.tasks.size();
  }
  if (name == "tasks-read-nlohmann") {
    auto list = nlohmann_tasks(njson::parse(in.tasks));
    return in.tasks.size() + (list.empty() ? 1 : 0);
  }
  if (name == "accounts-read") {
    auto list = mail_account_list_from_json(in.accounts);
    if (!list) fail(list.error());
    return in.accounts.size();
  }
  if (name == "accounts-read-nlohmann") {
    auto list = nlohmann_accounts(njson::parse(in.accounts));
    return in.accounts.size() + (list.empty() ? 1 : 0);
  }
  if (name == "tasks-write") return quorvel::json::to_string(in.tasks_value).size();
  if (name == "tasks-write-nlohmann") return in.tasks_nlohmann.dump().size();
  if (name == "accounts-write") return mail_account_list_to_json(in.account_list).size();
  if (name == "accounts-write-nlohmann") return nlohmann_write_accounts(in.account_list).size();
  fail("unknown case " + name);
  return 0;
}

double best_seconds(const std::string& name, Inputs& in, std::size_t& bytes) {
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    auto start = std::chrono::steady_clock::now();
    bytes = run(name, in);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  Inputs in;
  if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
    std::printf("%s: %zu bytes\n", argv[2], run(argv[2], in));
    return 0;
  }
  std::printf("%-16s %12s %12s %8s\n", "case", "ours MB/s", "nlohmann", "ratio");
  for (const char* name : {"tasks-read", "accounts-read", "tasks-write", "accounts-write"}) {
    std::size_t ours_bytes = 0, their_bytes = 0;
    double ours = best_seconds(name, in, ours_bytes);
    double theirs = best_seconds(std::string(name) + "-nlohmann", in, their_bytes);
    double ours_mbs = ours_bytes / ours / 1e6, theirs_mbs = their_bytes / theirs / 1e6;
    std::printf("%-16s %12.1f %12.1f %7.2fx\n", name, ours_mbs, theirs_mbs, ours_mbs / theirs_mbs);
  }
  return 0;
}
