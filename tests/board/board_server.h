// A real velmora-board for the tests: started as its own process on a free
// loopback port, on a fresh SQLite file or, when VELMORA_BOARD_TEST_PG names
// a PostgreSQL server (tests/board/with_postgres.sh), a fresh database there.
#pragma once

#include <httplib.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "board/proof.h"
#include "replay/replay_format.h"
#include "replay/replay_run.h"

namespace boardtest {

using nlohmann::json;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline const char* PostgresAdmin() { return std::getenv("VELMORA_BOARD_TEST_PG"); }

// A folder of its own for each test, removed at its end.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/velmora-board-test-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A database no other test uses: a file in `dir`, or a new PostgreSQL database.
inline std::string FreshDatabase(const TempDir& dir) {
  const char* admin = PostgresAdmin();
  if (admin == nullptr) return dir.path() + "/board.sqlite";
  static int counter = 0;
  const std::string name = "board_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  PGconn* c = PQconnectdb(admin);
  if (PQstatus(c) != CONNECTION_OK) throw std::runtime_error(std::string("PostgreSQL: ") + PQerrorMessage(c));
  PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  PQfinish(c);
  if (!ok) throw std::runtime_error("cannot create database " + name);
  std::string url = admin;
  return url.substr(0, url.rfind('/') + 1) + name;
}

class Server {
 public:
  // velmora-board --db DB --listen 127.0.0.1:0 ARGS..., its stderr in LOG.
  Server(const std::string& db, const std::string& log, std::vector<std::string> args = {}) : log_(log) {
    std::vector<std::string> all = {VELMORA_BOARD_PROGRAM, "--db", db, "--listen", "127.0.0.1:0"};
    all.insert(all.end(), args.begin(), args.end());
    std::filesystem::remove(log);
    pid_ = fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      if (!freopen(log.c_str(), "a", stderr)) _exit(127);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // Its first line names the port.
    for (int i = 0; i < 1000 && port_ == 0; ++i) {
      const std::string text = ReadFile(log);
      const std::size_t at = text.find("http://127.0.0.1:");
      if (at != std::string::npos && text.find('/', at + 17) != std::string::npos) {
        port_ = std::stoi(text.substr(at + 17));
        break;
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("velmora-board ended at start: " + text);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (port_ == 0) throw std::runtime_error("velmora-board did not start: " + ReadFile(log));
  }
  ~Server() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int port() const { return port_; }
  std::string Log() const { return ReadFile(log_); }
  void Signal(int signal) { kill(pid_, signal); }
  // The exit status once it ends (-1 for a death by a signal).
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  httplib::Client Client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(30, 0);
    c.set_tcp_nodelay(true);
    return c;
  }

 private:
  std::string log_;
  pid_t pid_ = -1;
  int port_ = 0;
};

struct Answer {
  int status = 0;  // 0: no answer
  std::string body;
  json Json() const { return json::parse(body, nullptr, false); }
};

inline Answer Ask(httplib::Client& c, const std::string& method, const std::string& path, const std::string& body = "",
                  const httplib::Headers& headers = {}) {
  httplib::Result r = method == "GET"    ? c.Get(path.c_str(), headers)
                      : method == "POST" ? c.Post(path.c_str(), headers, body, "application/octet-stream")
                      : method == "PUT"  ? c.Put(path.c_str(), headers, body, "application/octet-stream")
                                         : c.Delete(path.c_str(), headers);
  if (!r) return {};
  return {r->status, r->body};
}

inline httplib::Headers Bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

inline std::string NewPlayer(httplib::Client& c, const std::string& name) {
  const Answer a = Ask(c, "POST", "/api/players", json{{"name", name}}.dump());
  if (a.status != 201) throw std::runtime_error("cannot make player " + name + ": " + a.body);
  return a.Json()["token"].get<std::string>();
}

inline std::string CommittedReplay(int stage) {
  return ReadFile(std::string(VELMORA_REPLAY_DIR) + "/" + vrp::RecordName(stage));
}

// Another proven run of the same stage, `wait` passes slower: the player
// stands still that long after the replay's first input line (the clock
// runs from the first key), and the header is made true by running it.
inline std::string Variant(const std::string& text, int wait, vrp::Mode mode) {
  vrp::ParseResult parsed = vrp::ParseReplay(text);
  if (!parsed.ok) throw std::runtime_error(parsed.error);
  vrp::Replay r = parsed.replay;
  r.mode = mode;
  if (wait > 0) r.inputs.insert(r.inputs.begin() + 1, vrp::KeyRun{wait, {}});
  const vrp::RunSummary run = board::RunHeadless(r);
  if (run.outcome != vrp::Outcome::Cleared) throw std::runtime_error("a variant that does not clear");
  r.outcome = run.outcome;
  r.passes = run.frameCount;
  r.hash = run.hash;
  return vrp::FormatReplay(r, {"a variant made by the board's tests"});
}

}  // namespace boardtest
