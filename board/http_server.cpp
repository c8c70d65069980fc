#include "board/http_server.h"

#include <httplib.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace board {
namespace {

// A pool of workers whose queue of accepted connections is bounded: past
// it the accepting thread waits, and further clients wait in the kernel's
// backlog instead of costing the server memory.
class BoundedPool : public httplib::TaskQueue {
 public:
  BoundedPool(int threads, std::size_t maxQueued) : maxQueued_(maxQueued) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  }
  void enqueue(std::function<void()> fn) override {
    std::unique_lock<std::mutex> lock(mutex_);
    roomLeft_.wait(lock, [&] { return jobs_.size() < maxQueued_ || shutdown_; });
    jobs_.push_back(std::move(fn));
    lock.unlock();
    work_.notify_one();
  }
  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      shutdown_ = true;
    }
    work_.notify_all();
    roomLeft_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [&] { return !jobs_.empty() || shutdown_; });
        if (jobs_.empty()) return;  // shut down, nothing left
        fn = std::move(jobs_.front());
        jobs_.pop_front();
      }
      roomLeft_.notify_one();
      fn();
    }
  }

  std::size_t maxQueued_;
  std::vector<std::thread> threads_;
  std::deque<std::function<void()>> jobs_;
  bool shutdown_ = false;
  std::mutex mutex_;
  std::condition_variable work_, roomLeft_;
};

Request ToRequest(const httplib::Request& in) {
  Request r;
  r.method = in.method;
  r.path = in.path;
  for (const auto& [name, value] : in.params) r.query.emplace(name, value);
  r.authorization = in.get_header_value("Authorization");
  r.ticket = in.get_header_value("Board-Ticket");
  r.address = in.remote_addr;
  r.body = in.body;
  return r;
}

// Sent as a provider of known length: httplib then sends the bytes as they
// are. Given as plain content it would compress them again for each request
// (at brotli's slowest setting), even the page's files already compressed.
void Put(Reply reply, httplib::Response& out) {
  out.status = reply.status;
  for (const auto& [name, value] : reply.headers) out.set_header(name, value);
  if (reply.status == 304 || reply.body.empty()) {
    if (reply.status != 304) out.set_content("", reply.type);
    return;
  }
  auto body = std::make_shared<std::string>(std::move(reply.body));
  out.set_content_provider(body->size(), reply.type,
                           [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             return sink.write(body->data() + offset, length);
                           });
}

std::string StatusText(int status) {
  switch (status) {
    case 400: return "bad request";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 408: return "the request took too long";
    case 413: return "the request is too large";
    case 414: return "the address is too long";
    case 431: return "the headers are too large";
    case 503: return "busy; try again later";
    default: return status >= 500 ? "internal error" : "bad request";
  }
}

// A path as one line: bytes that are not printable ASCII as %XX.
std::string Printable(const std::string& path) {
  std::string out;
  for (std::size_t i = 0; i < path.size() && i < 200; ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (c < 0x21 || c > 0x7e || c == '%') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (path.size() > 200) out += "...";
  return out;
}

std::string Now() {
  const long long ms = Board::SystemMs();
  return IsoDate(ms);
}

}  // namespace

bool Serve(Board& board, const Page* page, const ServerOptions& options, const Limits& limits,
           const std::function<void(void*, int port)>& onListening, const std::function<void()>& afterServing) {
  httplib::Server server;
  const int threads = options.threads;
  server.new_task_queue = [threads] { return new BoundedPool(threads, static_cast<std::size_t>(threads) * 4); };
  // Without it small answers wait for the client's delayed ACK: 40 ms each.
  server.set_tcp_nodelay(true);
  server.set_read_timeout(options.readTimeoutSeconds, 0);
  server.set_write_timeout(options.writeTimeoutSeconds, 0);
  server.set_keep_alive_timeout(options.keepAliveSeconds);
  server.set_keep_alive_max_count(1000);
  server.set_payload_max_length(limits.maxBody);

  auto api = [&board](const httplib::Request& in, httplib::Response& out) { Put(board.Handle(ToRequest(in)), out); };
  auto get = [&board, page, api](const httplib::Request& in, httplib::Response& out) {
    if (page != nullptr && in.path != "/healthz" && in.path.rfind("/api/", 0) != 0) {
      std::map<std::string, std::string> query;
      for (const auto& [name, value] : in.params) query.emplace(name, value);
      Put(page->Serve(in.path, query, in.get_header_value("Accept-Encoding"), in.get_header_value("If-None-Match")),
          out);
      return;
    }
    api(in, out);
  };
  server.Get(".*", get);
  server.Post(".*", api);
  server.Put(".*", api);
  server.Delete(".*", api);
  server.Patch(".*", api);
  // httplib's own refusals (a body over the limit, a request it cannot
  // read) in the API's form.
  server.set_error_handler([](const httplib::Request&, httplib::Response& out) {
    // An answer of the board's own already has its body (as a provider).
    if (!out.body.empty() || out.content_provider_) return;
    out.set_content("{\"error\":\"" + StatusText(out.status) + "\"}", "application/json");
  });
  server.set_exception_handler([](const httplib::Request&, httplib::Response& out, std::exception_ptr) {
    out.status = 500;
    out.set_content("{\"error\":\"internal error\"}", "application/json");
  });
  // One line per request; the path only, never the query or a header.
  server.set_logger([](const httplib::Request& in, const httplib::Response& out) {
    std::fprintf(stderr, "%s %s %s %s %d %zu\n", Now().c_str(), in.remote_addr.c_str(), Printable(in.method).c_str(),
                 Printable(in.path).c_str(), out.status,
                 out.body.empty() ? out.content_length_ : out.body.size());
  });

  const int port = options.port == 0 ? server.bind_to_any_port(options.host)
                                     : (server.bind_to_port(options.host, options.port) ? options.port : -1);
  if (port <= 0) {
    std::fprintf(stderr, "velmora-board: cannot listen on %s:%d\n", options.host.c_str(), options.port);
    return false;
  }
  onListening(&server, port);
  server.listen_after_bind();
  afterServing();
  return true;
}

void StopServer(void* server) { static_cast<httplib::Server*>(server)->stop(); }

}  // namespace board
