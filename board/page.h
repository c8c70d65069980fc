// The built web page, served from the board's own origin: every file read
// once at start and compressed then (gzip, and brotli), so a request only
// picks the smallest form the browser accepts.
#pragma once

#include <map>
#include <string>

#include "board/board.h"

namespace board {

class Page {
 public:
  // Reads every regular file under `dir`; throws std::runtime_error when the
  // folder holds no index.html.
  explicit Page(const std::string& dir);
  // GET of `path` (with its query): 200, 304 or 404.
  Reply Serve(const std::string& path, const std::map<std::string, std::string>& query,
              const std::string& acceptEncoding, const std::string& ifNoneMatch) const;
  std::size_t Files() const { return files_.size(); }

 private:
  struct File {
    std::string plain, gzip, brotli;
    std::string type, etag;
  };
  std::map<std::string, File> files_;
  std::string version_;  // the build's stamp, as in index.html's "?v=" addresses
};

}  // namespace board
