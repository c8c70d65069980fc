// velmora-board: a board of best times where every time is proven by the
// game's own pass. docs/board.md tells how to run it; `--help` the options.
#include <getopt.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "board/board.h"
#include "board/http_server.h"
#include "board/page.h"

namespace {

// Prints the options with their defaults; --help sends this to stdout and exits 0, while usage
// errors send it to stderr.
void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "usage: velmora-board [--db FILE|URL] [--listen HOST:PORT] [--page DIR] [--key-file FILE]\n"
               "                     [--threads N] [--max-body BYTES] [--max-passes N]\n"
               "                     [--token-rate R] [--address-rate R] [--sync normal|full]\n"
               "Serves a board of best times; each run sent is proven by the game's own pass.\n"
               "  --db FILE|URL      an SQLite file (default board.sqlite) or postgresql://...\n"
               "  --listen HOST:PORT where to listen (default 127.0.0.1:8765; port 0: any free one)\n"
               "  --page DIR         also serve the built web page from DIR\n"
               "  --key-file FILE    the ticket key (default: FILE.key beside an SQLite database,\n"
               "                     or kept in a PostgreSQL database)\n"
               "  --threads N        workers, each with its own database connection (default 16)\n"
               "  --max-body BYTES   largest request body (default 1048576)\n"
               "  --max-passes N     longest replay proven (default 216000, an hour)\n"
               "  --token-rate R     writes a second per player (default 2, burst 30; 0: no limit)\n"
               "  --address-rate R   writes a second per address (default 5, burst 60; 0: no limit)\n"
               "  --sync normal|full SQLite: a run answered survives a crash of the server (normal,\n"
               "                     the default) or also a power cut (full: slower, each commit waits)\n"
               "  --help, --version\n");
}

// Exit status 2 marks a usage error, set apart from 1 for a failure at startup or while serving.
int Usage(const std::string& why) {
  std::fprintf(stderr, "velmora-board: %s\n", why.c_str());
  PrintUsage(stderr);
  return 2;
}

bool ParseListen(const std::string& text, board::ServerOptions& o) {
  // Splitting at the last colon lets an IPv6 host keep its colons: "[::1]:8765" gives host "::1"
  // and port 8765. A leading colon, meaning an empty host, is refused.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = text.substr(0, colon);
  // Brackets are stripped only when they enclose something, so "[]" stays as given.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string port = text.substr(colon + 1);
  // At most five digits keep stoi in range before the 65535 check; port 0 is allowed and means any
  // free port.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const int n = std::stoi(port);
  if (n > 65535) return false;
  o.host = host;
  o.port = n;
  return true;
}

// The whole text must parse as a number; the negated range test also refuses NaN, which compares
// false with everything.
bool ParseNumber(const char* text, double low, double high, double& out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(v >= low && v <= high)) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string db = "board.sqlite", keyFile, pageDir;
  board::ServerOptions server;
  board::Limits limits;
  // Long-option codes start at 256, so none can collide with the short option 'h'.
  enum { kDb = 256, kListen, kPage, kKeyFile, kThreads, kMaxBody, kMaxPasses, kTokenRate, kAddressRate, kSync, kHelp, kVersion };
  static const option kOptions[] = {{"db", required_argument, nullptr, kDb},
                                    {"listen", required_argument, nullptr, kListen},
                                    {"page", required_argument, nullptr, kPage},
                                    {"key-file", required_argument, nullptr, kKeyFile},
                                    {"threads", required_argument, nullptr, kThreads},
                                    {"max-body", required_argument, nullptr, kMaxBody},
                                    {"max-passes", required_argument, nullptr, kMaxPasses},
                                    {"token-rate", required_argument, nullptr, kTokenRate},
                                    {"address-rate", required_argument, nullptr, kAddressRate},
                                    {"sync", required_argument, nullptr, kSync},
                                    {"help", no_argument, nullptr, kHelp},
                                    {"version", no_argument, nullptr, kVersion},
                                    {nullptr, 0, nullptr, 0}};
  for (int c; (c = getopt_long(argc, argv, "h", kOptions, nullptr)) != -1;) {
    double v = 0;
    switch (c) {
      case kDb: db = optarg; break;
      case kListen:
        if (!ParseListen(optarg, server)) return Usage(std::string("--listen takes HOST:PORT, not '") + optarg + "'");
        break;
      case kPage: pageDir = optarg; break;
      case kKeyFile: keyFile = optarg; break;
      case kThreads:
        if (!ParseNumber(optarg, 1, 256, v)) return Usage("--threads takes 1 to 256");
        // Fractions are truncated: --threads 2.7 gives 2 workers.
        server.threads = static_cast<int>(v);
        break;
      case kMaxBody:
        // 64 << 20 is 67108864 bytes, the bound the message names.
        if (!ParseNumber(optarg, 1024, 64 << 20, v)) return Usage("--max-body takes 1024 to 67108864");
        limits.maxBody = static_cast<std::size_t>(v);
        break;
      case kMaxPasses:
        if (!ParseNumber(optarg, 1, 10'000'000, v)) return Usage("--max-passes takes 1 to 10000000");
        limits.maxPasses = static_cast<long long>(v);
        break;
      case kTokenRate:
        if (!ParseNumber(optarg, 0, 1e6, v)) return Usage("--token-rate takes a number from 0");
        limits.tokenRate = v;
        break;
      case kAddressRate:
        if (!ParseNumber(optarg, 0, 1e6, v)) return Usage("--address-rate takes a number from 0");
        limits.addressRate = v;
        break;
      case kSync:
        if (std::string(optarg) != "normal" && std::string(optarg) != "full") return Usage("--sync takes normal or full");
        // The setting is made while parsing, before the database is opened below.
        board::SetSqliteFullSync(std::string(optarg) == "full");
        break;
      case 'h':
      case kHelp: PrintUsage(stdout); return 0;
      case kVersion: std::printf("velmora-board %s\n", VELMORA_VERSION); return 0;
      default: PrintUsage(stderr); return 2;
    }
  }
  // Positional arguments are refused; every setting is an option.
  if (optind != argc) return Usage(std::string("unexpected argument '") + argv[optind] + "'");

  // Signals go to one thread that waits for them; the workers never see them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  // The mask is set before any thread starts, so threads started later inherit it. Only the
  // sigtimedwait below then receives SIGTERM and SIGINT.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Ignoring SIGPIPE keeps a write to a closed connection from ending the process; the write fails
  // instead.
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<board::Database> database;
  std::string key;
  std::unique_ptr<board::Page> page;
  // Used only to word the startup message, which leaves a PostgreSQL URL out.
  const bool postgres = db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
  try {
    // The thread count is passed to Open, matching the help's one connection per worker; any
    // failure here exits 1.
    database = board::Database::Open(db, server.threads);
    key = board::LoadTicketKey(*database, keyFile);
    if (!pageDir.empty()) page = std::make_unique<board::Page>(pageDir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-board: %s\n", e.what());
    return 1;
  }
  // The board uses its default clock, SystemMs.
  board::Board api(*database, key, limits);

  std::thread signals;
  std::atomic<bool> serving{true};
  // The first callback receives the bound port, which matters when port 0 was given; the second
  // runs when serving ends and stops the signal thread.
  const bool served = board::Serve(api, page.get(), server, limits, [&](void* running, int port) {
    // The database is named without its address: a URL may hold a password.
    std::fprintf(stderr, "velmora-board %s: listening on http://%s:%d/ (%s%s%s)\n", VELMORA_VERSION,
                 server.host.find(':') != std::string::npos ? ("[" + server.host + "]").c_str() : server.host.c_str(),
                 port, postgres ? "PostgreSQL" : "SQLite ", postgres ? "" : db.c_str(),
                 page ? ", with the page" : "");
    // The signal thread waits in 200 ms slices so it can notice serving turning false. A timeout
    // or interruption gives received ≤ 0, and the loop waits again.
    signals = std::thread([running, stopSignals, &serving] {
      const timespec wait{0, 200'000'000};
      while (serving) {
        const int received = sigtimedwait(&stopSignals, nullptr, &wait);
        if (received <= 0) continue;
        std::fprintf(stderr, "velmora-board: %s: finishing the requests under way\n",
                     received == SIGTERM ? "SIGTERM" : "SIGINT");
        // The server is stopped on the first signal only, and the thread then ends.
        board::StopServer(running);
        return;
      }
    });
  }, [&] {
    // Clearing serving before the join ends the signal thread within one 200 ms wait when shutdown
    // did not come from a signal.
    serving = false;
    if (signals.joinable()) signals.join();
  });
  // Exit 1 when Serve reports failure, 0 after a normal stop.
  return served ? 0 : 1;
}
