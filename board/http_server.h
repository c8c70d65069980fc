// velmora-board's HTTP side: cpp-httplib with a bounded pool of workers,
// timeouts, a body limit and one log line per request.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "board/board.h"
#include "board/page.h"

namespace board {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8765;
  int threads = 16;
  int readTimeoutSeconds = 5;
  int writeTimeoutSeconds = 5;
  int keepAliveSeconds = 5;
};

// Serves until StopServer (from another thread) or a failure to listen;
// the requests under way are finished first. onListening gets the server and
// its port once it listens; afterServing runs when it has stopped, while the
// server still exists. Returns false when it could not listen, with the
// reason on stderr.
bool Serve(Board& board, const Page* page, const ServerOptions& options, const Limits& limits,
           const std::function<void(void*, int port)>& onListening, const std::function<void()>& afterServing);
// Stops the server handed to onListening.
void StopServer(void* server);

}  // namespace board
