/*
 * Loads every regular file under a directory into memory once, at construction. Each file is keyed
 * by "/" plus its relative path and kept with its content type, an ETag, and gzip and brotli
 * copies made at their highest settings. Serve then answers only from that map, without touching
 * the disk. It sets the caching headers, answers 304 to a matching If-None-Match, and otherwise
 * prefers brotli, then gzip, then the plain bytes, as the client accepts. The version read from
 * index.html decides which requests may be cached as immutable.
 */
#include "board/page.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "board/secrets.h"

namespace board {
namespace {

// Any failure returns an empty string, which the constructor treats as having no gzip copy.
std::string Gzip(const std::string& data) {
  z_stream z{};
  // 15 + 16: a gzip wrapper, as Content-Encoding: gzip wants.
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound is the worst-case size, so a single deflate call with Z_FINISH fits the whole
  // output.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END ? out : std::string();
}

std::string Brotli(const std::string& data) {
  // A result of 0 means the input is too large for one-shot compression.
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) return {};
  std::string out(size, '\0');
  // size goes in as the buffer's capacity and comes out as the number of bytes written.
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    return {};
  }
  out.resize(size);
  return out;
}

std::string TypeOf(const std::filesystem::path& p) {
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html; charset=utf-8"},  {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},    {".json", "application/json"},
      {".webmanifest", "application/manifest+json"}, {".wasm", "application/wasm"},
      {".png", "image/png"},                  {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},               {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},  {".md", "text/plain; charset=utf-8"},
      {".vrp", "text/plain; charset=utf-8"}};
  // The extension is matched case-sensitively: ".PNG", or a file with no extension, gets
  // application/octet-stream.
  const auto it = kTypes.find(p.extension().string());
  return it != kTypes.end() ? it->second : "application/octet-stream";
}

bool Accepts(const std::string& acceptEncoding, const std::string& coding) {
  std::size_t at = 0;
  while ((at = acceptEncoding.find(coding, at)) != std::string::npos) {
    const bool startOk = at == 0 || acceptEncoding[at - 1] == ' ' || acceptEncoding[at - 1] == ',';
    const std::size_t end = at + coding.size();
    const bool endOk = end == acceptEncoding.size() || acceptEncoding[end] == ',' || acceptEncoding[end] == ';' ||
                       acceptEncoding[end] == ' ';
    if (startOk && endOk) {
      // "gzip;q=0" refuses it.
      const std::string rest = acceptEncoding.substr(end, acceptEncoding.find(',', end) - end);
      return rest.find("q=0") == std::string::npos || rest.find("q=0.") != std::string::npos;
    }
    // A match that is not a whole token, such as "br" inside "xbr", is skipped and the search
    // continues after it.
    at = end;
  }
  return false;
}

}  // namespace

Page::Page(const std::string& dir) {
  namespace fs = std::filesystem;
  // canonical throws when the directory does not exist.
  const fs::path root = fs::canonical(dir);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    File f;
    f.plain = text.str();
    f.type = TypeOf(entry.path());
    f.etag = "\"" + Sha256Hex(f.plain).substr(0, 32) + "\"";
    // Pictures and other packed files gain nothing.
    if (f.type.rfind("image/png", 0) != 0 && f.plain.size() > 256) {
      f.gzip = Gzip(f.plain);
      f.brotli = Brotli(f.plain);
      // A compressed copy no smaller than the original is dropped, so Serve sends the plain bytes
      // instead.
      if (f.gzip.size() >= f.plain.size()) f.gzip.clear();
      if (f.brotli.size() >= f.plain.size()) f.brotli.clear();
    }
    // generic_string uses '/' on every platform: root/js/app.js becomes "/js/app.js", the form of
    // a request path.
    files_["/" + fs::relative(entry.path(), root).generic_string()] = std::move(f);
  }
  const auto index = files_.find("/index.html");
  if (index == files_.end()) throw std::runtime_error(dir + ": no index.html (is it the built page?)");
  const std::string& html = index->second.plain;
  // The version is the run of hex digits after the first "?v=", as "abc" from "app.js?v=abc\"".
  // Without one, version_ stays empty and no answer is marked immutable.
  const std::size_t v = html.find("?v=");
  if (v != std::string::npos) {
    std::size_t end = v + 3;
    while (end < html.size() && std::isxdigit(static_cast<unsigned char>(html[end]))) ++end;
    version_ = html.substr(v + 3, end - v - 3);
  }
}

Reply Page::Serve(const std::string& path, const std::map<std::string, std::string>& query,
                  const std::string& acceptEncoding, const std::string& ifNoneMatch) const {
  // Only "/" maps to index.html; any other path must equal a key exactly.
  const auto it = files_.find(path == "/" ? "/index.html" : path);
  if (it == files_.end()) {
    Reply r;
    r.status = 404;
    r.type = "text/plain; charset=utf-8";
    r.body = "not found";
    return r;
  }
  const File& f = it->second;
  Reply r;
  r.type = f.type;
  // An address carrying this build's version always names the same bytes;
  // anything else (the page itself, the service worker) is asked about again.
  const auto v = query.find("v");
  const bool versioned = !version_.empty() && v != query.end() && v->second == version_;
  r.headers.emplace_back("Cache-Control", versioned ? "public, max-age=31536000, immutable" : "no-cache");
  r.headers.emplace_back("ETag", f.etag);
  r.headers.emplace_back("Vary", "Accept-Encoding");
  // The ETag header is added first so that the 304 carries it. The match is an exact string
  // comparison, so a list of tags or a W/ prefix does not match.
  if (!ifNoneMatch.empty() && (ifNoneMatch == f.etag || ifNoneMatch == "*")) {
    r.status = 304;
    return r;
  }
  // brotli wins when the client accepts both; Vary is already set, so caches keep the encodings
  // apart.
  if (!f.brotli.empty() && Accepts(acceptEncoding, "br")) {
    r.body = f.brotli;
    r.headers.emplace_back("Content-Encoding", "br");
  } else if (!f.gzip.empty() && Accepts(acceptEncoding, "gzip")) {
    r.body = f.gzip;
    r.headers.emplace_back("Content-Encoding", "gzip");
  } else {
    r.body = f.plain;
  }
  return r;
}

}  // namespace board
