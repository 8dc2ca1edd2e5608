// Reads and writes task lists and account lists with our JSON code and, in the same run, with
// nlohmann-json and simdjson filling the same records; prints each throughput and the ratio of ours
// to each peer.
//
// The task lists are read as the command update_reminders reads its argument `tasks`: from the text
// of the whole argument object. "ours" reads the list straight from its text; "tree" is the reading
// through a parsed tree that it replaced. Inputs: the 10 MB list of task objects with every member
// the front end ever kept, and the front end's own hand-over (1,000 tasks with ids and mostly empty
// notes, and a 9.4 MB one of the same shape).
//
//   json_bench                 every case, best of several rounds
//   json_bench --once CASE     one run of one case, through the function `measured_case`, and the
//                              byte count; bench/callgrind.sh runs this under callgrind with
//                              --toggle-collect=measured_case and prints instructions per byte.
//   json_bench --cases         the cases, one per line, each followed by its peers
//   json_bench --args CASE     the argument text a task case reads, on standard output
#include <simdjson.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../support/cases.hpp"
#include "records/command_args.hpp"
#include "records/json.hpp"
#include "records/records_json.hpp"

using namespace quorvel;
using njson = nlohmann::json;
namespace od = simdjson::ondemand;

namespace {

constexpr std::size_t kTarget = 10 * 1024 * 1024;

void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// The task objects of older front ends: the twelve members the back end reads and others it skips.
std::string make_full_task_list() {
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

// The front end's hand-over: its twelve members only, ids of the page's own form, mostly empty
// notes, a rule on every third task; `count` tasks or, with count 0, up to `bytes`.
std::string make_front_end_task_list(std::size_t count, std::size_t bytes) {
  std::string out = "[";
  for (std::size_t i = 0; count ? i < count : out.size() < bytes; ++i) {
    if (i) out += ",";
    char id[48];
    std::snprintf(id, sizeof id, "%08zx-6f6a-4197-9d12-%012zx", i * 2654435761u % 0xffffffffu, i);
    out += R"({"id":")" + std::string(id) + R"(","kind":")" + (i % 5 ? "task" : "meeting") +
           R"(","title":"Revisar el informe )" + std::to_string(i) + R"(","notes":")" +
           (i % 10 ? "" : "Llamar a Ana\\nantes") + R"(","dueAt":"2026-12-)" + std::to_string(10 + i % 18) +
           R"(T09:30","startAt":"","progress":)" + std::to_string(i % 100);
    if (i % 3 == 0) out += R"(,"recurrence":{"freq":"weekly","interval":1,"weekdays":[1,3,5],"end":"never"})";
    out += R"(,"repeatEvery":0,"status":"pending","completedDates":[],"link":""})";
  }
  return out + "]";
}

std::string as_reminder_args(const std::string& tasks) {
  return R"({"tasks":)" + tasks + R"(,"settings":{"workDays":[1,2,3,4,5],"workStart":"08:00"},"meetingsDone":[]})";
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

// ---- nlohmann's side: the same records, member by member, with the same required members.

std::vector<TaskDto> nlohmann_tasks(const njson& j) {
  std::vector<TaskDto> list;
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

// ---- simdjson's side (on demand): the same records, members in any order, required ones checked.

std::string text_of(od::value v) { return std::string(std::string_view(v.get_string())); }

RecurrenceDto simdjson_recurrence(od::object r) {
  RecurrenceDto d;
  for (auto field : r) {
    const std::string_view key = field.unescaped_key();
    od::value v = field.value();
    if (key == "freq") d.freq = text_of(v);
    else if (key == "interval") d.interval = v.get_int64();
    else if (key == "weekdays") {
      for (auto w : v.get_array()) d.weekdays.push_back(static_cast<std::uint32_t>(std::uint64_t(w.get_uint64())));
    } else if (key == "end") d.end = text_of(v);
    else if (key == "until") d.until = text_of(v);
    else if (key == "count") d.count = v.get_int64();
  }
  return d;
}

std::vector<TaskDto> simdjson_tasks(od::array tasks) {
  std::vector<TaskDto> list;
  for (auto element : tasks) {
    TaskDto d;
    unsigned seen = 0;
    for (auto field : element.get_object()) {
      const std::string_view key = field.unescaped_key();
      od::value v = field.value();
      if (key == "id") d.id = text_of(v), seen |= 1;
      else if (key == "kind") d.kind = text_of(v);
      else if (key == "title") d.title = text_of(v), seen |= 2;
      else if (key == "notes") d.notes = text_of(v);
      else if (key == "dueAt") d.dueAt = text_of(v), seen |= 4;
      else if (key == "startAt") d.startAt = text_of(v);
      else if (key == "progress") d.progress = v.get_double();
      else if (key == "recurrence") d.recurrence = simdjson_recurrence(v.get_object());
      else if (key == "repeatEvery") d.repeatEvery = v.get_int64();
      else if (key == "status") d.status = text_of(v), seen |= 8;
      else if (key == "completedDates") {
        for (auto s : v.get_array()) d.completedDates.push_back(std::string(std::string_view(s.get_string())));
      } else if (key == "link") d.link = text_of(v);
    }
    if (seen != 15) fail("simdjson: a required member is missing");
    list.push_back(std::move(d));
  }
  return list;
}

// ---- Cases

using bench::Case;
using bench::Figure;
using bench::Lazy;

struct Inputs {
  using Text = Lazy<std::string>;
  using Padded = Lazy<simdjson::padded_string>;
  Text full_args{[] { return as_reminder_args(make_full_task_list()); }};
  Text front_args{[] { return as_reminder_args(make_front_end_task_list(1000, 0)); }};
  Text front_big_args{[] { return as_reminder_args(make_front_end_task_list(0, 9400 * 1000)); }};
  Text accounts{make_account_list};
  // simdjson reads a copy with its padding, made before the measured run.
  Padded full_padded{[this] { return simdjson::padded_string(*full_args); }};
  Padded front_padded{[this] { return simdjson::padded_string(*front_args); }};
  Padded front_big_padded{[this] { return simdjson::padded_string(*front_big_args); }};
  od::parser simdjson_parser;
  Lazy<json::Value> tasks_value{[] { return json::parse(make_full_task_list()).value(); }};
  Lazy<njson> tasks_nlohmann{[] { return njson::parse(make_full_task_list()); }};
  Lazy<std::vector<MailAccount>> account_list{[this] { return mail_account_list_from_json(*accounts).value(); }};

  // Builds the inputs of a case before it is measured.
  void prepare() {
    *full_args, *front_args, *front_big_args, *accounts, *full_padded, *front_padded, *front_big_padded;
    *tasks_value, *tasks_nlohmann, *account_list;
  }
};

std::size_t ours_tasks(const std::string& args_text) {
  auto list = read_command_args("update_reminders", args_text, [](const CommandArgs& args) {
    return args.required("tasks", task_list_from_value);
  });
  if (!list) fail(list.error());
  return list->size();
}

std::size_t tree_tasks(const std::string& args_text) {
  auto parsed = json::parse(args_text);
  if (!parsed) fail(parsed.error());
  auto list = CommandArgs("update_reminders", *parsed).required("tasks", task_list_from_value);
  if (!list) fail(list.error());
  return list->size();
}

std::size_t nlohmann_args_tasks(const std::string& args_text) {
  return nlohmann_tasks(njson::parse(args_text).at("tasks")).size();
}

std::size_t simdjson_args_tasks(Inputs& in, const simdjson::padded_string& text) {
  od::document doc = in.simdjson_parser.iterate(text);
  return simdjson_tasks(doc["tasks"].get_array()).size();
}

// Each figure's case first, then its peers (the name with a suffix); each run returns the bytes it
// read or wrote.
std::vector<Figure> figures(Inputs& in) {
  auto bytes = [&in](std::string name, std::function<std::size_t(Inputs&)> run) {
    return Case{std::move(name), "bytes", [&in, run = std::move(run)] { return run(in); }};
  };
  auto tasks = [&](const std::string& name, Inputs::Text Inputs::*args, Inputs::Padded Inputs::*padded) {
    auto size_if = [args](Inputs& i, std::size_t read) { return read ? (*(i.*args)).size() : 0; };
    return Figure{
        bytes(name, [=](Inputs& i) { return size_if(i, ours_tasks(*(i.*args))); }),
        bytes(name + "-tree", [=](Inputs& i) { return size_if(i, tree_tasks(*(i.*args))); }),
        bytes(name + "-nlohmann", [=](Inputs& i) { return size_if(i, nlohmann_args_tasks(*(i.*args))); }),
        bytes(name + "-simdjson", [=](Inputs& i) { return size_if(i, simdjson_args_tasks(i, *(i.*padded))); }),
    };
  };
  return {
      tasks("tasks-read", &Inputs::full_args, &Inputs::full_padded),
      tasks("front-tasks-read", &Inputs::front_args, &Inputs::front_padded),
      tasks("front-9mb-tasks-read", &Inputs::front_big_args, &Inputs::front_big_padded),
      {bytes("accounts-read",
             [](Inputs& i) {
               auto list = mail_account_list_from_json(*i.accounts);
               if (!list) fail(list.error());
               return (*i.accounts).size();
             }),
       bytes("accounts-read-nlohmann",
             [](Inputs& i) { return nlohmann_accounts(njson::parse(*i.accounts)).empty() ? 0 : (*i.accounts).size(); })},
      {bytes("accounts-write", [](Inputs& i) { return mail_account_list_to_json(*i.account_list).size(); }),
       bytes("accounts-write-nlohmann", [](Inputs& i) { return nlohmann_write_accounts(*i.account_list).size(); })},
      {bytes("tasks-write", [](Inputs& i) { return json::to_string(*i.tasks_value).size(); }),
       bytes("tasks-write-nlohmann", [](Inputs& i) { return (*i.tasks_nlohmann).dump().size(); })},
  };
}

// Best of several rounds; a small input is read many times per round, so that the clock's step does
// not count.
double bytes_per_second(const Case& c) {
  double best = 0;
  for (int round = 0; round < 5; ++round) {
    std::size_t bytes = 0;
    auto start = std::chrono::steady_clock::now();
    while (bytes < kTarget) bytes += c.run();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::max(best, bytes / took.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  Inputs in;
  const auto all = figures(in);
  int code = 0;
  if (bench::answer_protocol(argc, argv, all, code)) return code;
  if (argc == 3 && std::strcmp(argv[1], "--args") == 0) {
    // The argument text of a task figure, for the benches that feed it elsewhere (bench/host).
    const std::pair<const char*, Inputs::Text Inputs::*> texts[] = {
        {"tasks-read", &Inputs::full_args}, {"front-tasks-read", &Inputs::front_args},
        {"front-9mb-tasks-read", &Inputs::front_big_args}};
    for (const auto& [name, text] : texts) {
      if (std::strcmp(argv[2], name) != 0) continue;
      std::fwrite((*(in.*text)).data(), 1, (*(in.*text)).size(), stdout);
      return 0;
    }
    fail(std::string("no argument text for ") + argv[2]);
  }
  in.prepare();
  std::printf("%-22s %10s   %s\n", "case", "MB/s", "ratio ours / peer (peer MB/s)");
  for (const auto& figure : all) {
    const double ours_mbs = bytes_per_second(figure[0]) / 1e6;
    std::printf("%-22s %10.1f  ", figure[0].name.c_str(), ours_mbs);
    for (std::size_t i = 1; i < figure.size(); ++i) {
      const double mbs = bytes_per_second(figure[i]) / 1e6;
      std::printf(" %s %.2fx (%.1f)", figure[i].name.substr(figure[0].name.size() + 1).c_str(), ours_mbs / mbs, mbs);
    }
    std::printf("\n");
  }
  return 0;
}
