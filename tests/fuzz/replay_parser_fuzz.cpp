// The .vrp parser, whole and fed in two pieces cut where the first byte says:
// both ways must agree, and a parsed replay must survive writing and reading back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "replay/replay_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const vrp::ParseResult whole = vrp::ParseReplay(text);

  vrp::ReplayParser parser;
  parser.ExpectBytes(static_cast<long long>(text.size()));
  const std::size_t cut = data[0] % (text.size() + 1);
  if (parser.Feed(text.substr(0, cut))) parser.Feed(text.substr(cut));
  const vrp::ParseResult pieces = parser.Finish();
  if (whole.ok != pieces.ok || whole.error != pieces.error) std::abort();
  if (!whole.ok) return 0;

  const vrp::ParseResult again = vrp::ParseReplay(vrp::FormatReplay(whole.replay, {}));
  if (!again.ok || again.replay.inputs.size() > whole.replay.inputs.size() ||
      again.replay.TotalInputPasses() != whole.replay.TotalInputPasses())
    std::abort();
  return 0;
}
