#include "tools/replay/solver.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "core/keyboard.h"
#include "core/state_fields.h"
#include "core/tile_codes.h"
#include "game/frame.h"
#include "mechanics/mechanics.h"
#include "stage/layouts.h"
#include "stage/tile_map.h"
#include "replay/replay_run.h"

namespace vrp {
namespace {

constexpr Key kRightKey = Key::Right;
constexpr Key kLeftKey = Key::Left;
constexpr Key kShiftKey = Key::LShift;
constexpr Key kCtrlKey = Key::LCtrl;
constexpr Key kJumpKey = Key::Z;

// 64 million remembered nodes take 2 GB.
constexpr std::size_t kMaxVisited = std::size_t{64} << 20;

// The fall from the start position takes a few passes; waiting longer changes nothing.
constexpr int kMaxWaitPasses = 16;

// A node: the fields that differ between routes (core/state_fields.h), and
// the jump key's hold count, packed into 64 bits.
struct Field {
  int shift;
  int bits;
  int offset;
};

// Bits and offset of each node field. A field the state marks as a node's
// and missing here stops the build.
struct NodeWidth {
  const char* name;
  int bits;
  int offset;
};
constexpr NodeWidth kNodeWidths[] = {
    {"playerX", 12, 1024}, {"playerY", 10, 64},  {"scrollX", 14, 8192}, {"walkSpeed", 3, 0},
    {"alignDirection", 2, 0}, {"jumpPhase", 3, 0}, {"jumpApexY", 10, 64},
};

constexpr bool SameName(const char* a, const char* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

// The node fields in the order the state lists them.
constexpr int kNodeFieldCount = [] {
  int n = 0;
  GameState s;
  ForEachStateField(s, [&](const char*, const char*, auto uses, auto&) {
    if ((decltype(uses)::value & state_field::kNode) != 0) ++n;
  });
  return n;
}();

constexpr std::array<Field, kNodeFieldCount> kNodeFields = [] {
  std::array<Field, kNodeFieldCount> fields{};
  int n = 0, shift = 0;
  GameState s;
  ForEachStateField(s, [&](const char*, const char* name, auto uses, auto&) {
    if ((decltype(uses)::value & state_field::kNode) == 0) return;
    for (const NodeWidth& width : kNodeWidths) {
      if (SameName(width.name, name)) fields[n] = {shift, width.bits, width.offset};
    }
    if (fields[n].bits == 0) throw "a node field has no width in kNodeWidths";
    shift += fields[n].bits;
    ++n;
  });
  return fields;
}();

constexpr int NodeIndex(const char* wanted) {
  int n = 0, found = -1;
  GameState s;
  ForEachStateField(s, [&](const char*, const char* name, auto uses, auto&) {
    if ((decltype(uses)::value & state_field::kNode) == 0) return;
    if (SameName(name, wanted)) found = n;
    ++n;
  });
  if (found < 0) throw "not a node field";
  return found;
}

constexpr int kWalkIndex = NodeIndex("walkSpeed");
constexpr int kApexIndex = NodeIndex("jumpApexY");
constexpr Field kPlayerX = kNodeFields[NodeIndex("playerX")];
constexpr Field kScrollX = kNodeFields[NodeIndex("scrollX")];
constexpr Field kPlayerY = kNodeFields[NodeIndex("playerY")];
constexpr Field kAlign = kNodeFields[NodeIndex("alignDirection")];
constexpr Field kJumpHold{kNodeFields.back().shift + kNodeFields.back().bits, 4, 0};
static_assert(kJumpHold.shift + kJumpHold.bits <= 64, "a node is 64 bits");
constexpr std::uint64_t kJumpHoldMask = std::uint64_t{0xF} << kJumpHold.shift;

bool Put(std::uint64_t& key, Field field, int value) {
  const int stored = value + field.offset;
  if (stored < 0 || stored >= (1 << field.bits)) return false;
  key |= static_cast<std::uint64_t>(stored) << field.shift;
  return true;
}

int Get(std::uint64_t key, Field field) {
  return static_cast<int>((key >> field.shift) & ((std::uint64_t{1} << field.bits) - 1)) - field.offset;
}

// Fields that can no longer matter get one fixed value, so that equal futures
// share one node: the apex only counts while rising, the walking speed only
// while a drift is pending (every walking step sets it afresh).
bool Pack(const GameState& s, std::uint64_t& key) {
  std::array<int, kNodeFieldCount> values{};
  int n = 0;
  ForEachStateField(s, [&](const char*, const char*, auto uses, const auto& field) {
    if constexpr ((decltype(uses)::value & state_field::kNode) != 0) values[n++] = field;
  });
  if (s.player.jumpPhase != 1 && s.player.jumpPhase != 2) values[kApexIndex] = 0;
  if (s.move.alignDirection == 0) values[kWalkIndex] = 5;
  key = 0;
  bool fits = Put(key, kJumpHold, HoldOf(s, kJumpKey));
  for (int i = 0; i < kNodeFieldCount; ++i) fits = Put(key, kNodeFields[i], values[i]) && fits;
  return fits;
}

void Unpack(std::uint64_t key, GameState& s) {
  int n = 0;
  ForEachStateField(s, [&](const char*, const char*, auto uses, auto& field) {
    if constexpr ((decltype(uses)::value & state_field::kNode) != 0) field = Get(key, kNodeFields[n++]);
  });
  s.keys.keyHold[IndexOf(kJumpKey)] = Get(key, kJumpHold);
}

// The key sets worth trying from a node. Shift only matters when a walking
// step can start (no drift pending); Ctrl only when the jump key is inside its
// window; both walking keys with Shift act as the right one alone. Holding
// the jump key is never better than releasing it (a fresh press reopens the
// window), so a hold stops where the window closes.
int Options(const SolveOptions& options, int alignDirection, int jumpHold, std::uint8_t* out) {
  std::uint8_t horizontal[6];
  int h = 0;
  horizontal[h++] = 0;
  horizontal[h++] = kPressRight;
  horizontal[h++] = kPressLeft;
  if (options.bothWays) horizontal[h++] = kPressRight | kPressLeft;
  if (options.slowSteps && alignDirection == 0) {
    horizontal[h++] = kPressRight | kPressShift;
    horizontal[h++] = kPressLeft | kPressShift;
  }
  const bool canJump = jumpHold < kJumpWindow;  // pressed afresh, or held into a pass still in the window
  int n = 0;
  for (int i = 0; i < h; ++i) {
    out[n++] = horizontal[i];
    if (canJump) {
      out[n++] = horizontal[i] | kPressJump;
      out[n++] = horizontal[i] | kPressJump | kPressCtrl;
    }
  }
  return n;
}

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// One frame's nodes, deduplicated. Nodes that differ only in the jump key's
// hold count share a slot; the smaller count wins, since it can do all that
// the larger one can.
class Frame {
 public:
  void Clear() {
    keys_.clear();
    links_.clear();
    std::fill(slots_.begin(), slots_.end(), 0u);
  }
  std::size_t size() const { return keys_.size(); }
  std::vector<std::uint64_t>& keys() { return keys_; }
  std::vector<std::uint32_t>& links() { return links_; }

  void Add(std::uint64_t key, std::uint32_t link) {
    if ((keys_.size() + 1) * 2 > slots_.size()) Grow();
    const std::uint64_t masked = key & ~kJumpHoldMask;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = Mix(masked) & mask;; at = (at + 1) & mask) {
      const std::uint32_t slot = slots_[at];
      if (slot == 0) {
        keys_.push_back(key);
        links_.push_back(link);
        slots_[at] = static_cast<std::uint32_t>(keys_.size());
        return;
      }
      std::uint64_t& old = keys_[slot - 1];
      if ((old & ~kJumpHoldMask) == masked) {
        if ((key & kJumpHoldMask) < (old & kJumpHoldMask)) {
          old = key;
          links_[slot - 1] = link;
        }
        return;
      }
    }
  }

 private:
  void Grow() {
    slots_.assign(std::max<std::size_t>(1024, slots_.size() * 2), 0u);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      std::size_t at = Mix(keys_[i] & ~kJumpHoldMask) & mask;
      while (slots_[at] != 0) at = (at + 1) & mask;
      slots_[at] = static_cast<std::uint32_t>(i + 1);
    }
  }

  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> links_;  // parent index << 5 | key bits
  std::vector<std::uint32_t> slots_;  // index + 1 into keys_, 0 = free
};

// The map's own clock. While the player lives the map is a function of
// frameCount; frames with equal contexts have equal maps now and at every
// later frame, so a node met again at such a frame can be dropped.
class MapTimeline {
 public:
  // Runs the stage's cycles and scripts as an uninterrupted run's passes do.
  MapTimeline(const GameState& stageStart, int frames) {
    auto m = std::make_unique<GameState>(stageStart);
    m->run.isDead = 0;
    m->run.isCleared = 0;
    LoadStageMap(*m);
    std::vector<std::uint64_t> hashes(static_cast<std::size_t>(frames) + 1);
    hashes[0] = MapHash(*m);
    for (int f = 0; f < frames; ++f) {
      m->run.frameCount = f;
      ApplyTileCycles(*m);
      AdvanceStageScripts(*m);
      hashes[f + 1] = MapHash(*m);
    }
    // The shortest period that holds over at least the second half of the horizon.
    for (int p = 1; p <= frames / 2 && period_ == 0; ++p) {
      int from = frames - p;
      while (from > 0 && hashes[from - 1] == hashes[from - 1 + p]) --from;
      if (from <= frames / 2) {
        period_ = p;
        start_ = from;
      }
    }
  }

  bool Repeats() const { return period_ > 0; }
  int period() const { return period_; }
  std::uint32_t Context(int frame) const {
    const int context = !Repeats() || frame < start_ ? frame : start_ + (frame - start_) % period_;
    return static_cast<std::uint32_t>(context);
  }

 private:
  static std::uint64_t MapHash(const GameState& s) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    auto add = [&](int v) {
      h ^= static_cast<std::uint32_t>(v);
      h *= 0x100000001b3ULL;
      h ^= h >> 29;
    };
    for (const auto& row : s.stage.map) {
      for (int cell : row) add(cell);
    }
    add(s.stage.scriptStepA);
    add(s.stage.scriptStepB);
    add(s.stage.scriptStepC);
    return h;
  }

  int start_ = 0;
  int period_ = 0;
};

// Nodes met so far, by map context, keeping the smallest jump-key hold count.
class Visited {
 public:
  std::size_t size() const { return size_; }
  void Clear() {
    slots_.clear();
    slots_.shrink_to_fit();
    size_ = 0;
  }
  // False when the node (or one that can do all it can) was met in this context before.
  bool Offer(std::uint64_t key, std::uint32_t context) {
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    const std::uint64_t masked = key & ~kJumpHoldMask;
    const auto hold = static_cast<std::uint32_t>((key & kJumpHoldMask) >> kJumpHold.shift);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = Mix(masked ^ (std::uint64_t{context} << 56) ^ context) & mask;; at = (at + 1) & mask) {
      Entry& e = slots_[at];
      if (e.holdPlusOne == 0) {
        e = {masked, context, hold + 1};
        ++size_;
        return true;
      }
      if (e.key == masked && e.context == context) {
        if (hold + 1 >= e.holdPlusOne) return false;
        e.holdPlusOne = hold + 1;
        return true;
      }
    }
  }

 private:
  struct Entry {
    std::uint64_t key = 0;
    std::uint32_t context = 0;
    std::uint32_t holdPlusOne = 0;  // 0 = free slot
  };
  void Grow() {
    std::vector<Entry> old;
    old.swap(slots_);
    slots_.assign(std::max<std::size_t>(1 << 16, old.size() * 2), Entry{});
    const std::size_t mask = slots_.size() - 1;
    for (const Entry& e : old) {
      if (e.holdPlusOne == 0) continue;
      std::size_t at = Mix(e.key ^ (std::uint64_t{e.context} << 56) ^ e.context) & mask;
      while (slots_[at].holdPlusOne != 0) at = (at + 1) & mask;
      slots_[at] = e;
    }
  }
  std::vector<Entry> slots_;
  std::size_t size_ = 0;
};

// A lower bound on the passes from a state to the clear: the box must reach
// the goal cell aligned, and then a pass tests the goal. No pass moves the box
// more than 10 pixels across (a 5-pixel step plus a 5-pixel corner nudge; the
// one-pixel nudges and grid rules need an off-grid box, which only slow steps
// make), more than 5 up (a rise), or more than 10 down (a fall under gravity
// and one after a ceiling in the same pass).
class PassesToGoal {
 public:
  explicit PassesToGoal(int stage) {
    const StageLayout& layout = StoredLayout(stage);
    for (int row = 0; row < kMapRows; ++row) {
      for (int col = 0; col < layout.cols; ++col) {
        if (layout.cells[row][col] == Goal) {
          x_ = col * kTileSize;
          y_ = row * kTileSize;
        }
      }
    }
  }
  int Of(std::uint64_t key) const {
    const int dx = std::abs(x_ - (Get(key, kPlayerX) - Get(key, kScrollX)));
    const int dy = y_ - Get(key, kPlayerY);
    const int across = (dx + 9) / 10;
    const int along = dy >= 0 ? (dy + 9) / 10 : (-dy + 4) / 5;
    return std::max(across, along) + 1;
  }

 private:
  int x_ = 0;
  int y_ = 0;
};

constexpr int kLinkBits = 5;
std::uint32_t Link(std::size_t parent, std::uint8_t bits) {
  return static_cast<std::uint32_t>(parent << kLinkBits) | bits;
}

// How far a node is from the goal, for the beam's choice: the cheapest way
// between them through the stage's stored cells (four neighbours; walls
// closed, a stored spike as dear as kSpikeCost open cells, since some spikes
// turn off), in pixels, plus the node's offset inside its cell. It knows
// nothing of gravity or timing; it only points the beam through the maze.
class GoalDistance {
 public:
  explicit GoalDistance(int stage) {
    const StageLayout& layout = StoredLayout(stage);
    cols_ = layout.cols;
    for (auto& row : cells_) row.fill(kFar);
    using Entry = std::pair<int, int>;  // cost, row * kMapStorageCols + col
    std::vector<Entry> heap;
    auto push = [&](int cost, int row, int col) {
      heap.push_back({-cost, row * kMapStorageCols + col});
      std::push_heap(heap.begin(), heap.end());
    };
    for (int row = 0; row < kMapRows; ++row) {
      for (int col = 0; col < cols_; ++col) {
        if (layout.cells[row][col] == Goal) {
          cells_[row][col] = 0;
          push(0, row, col);
        }
      }
    }
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end());
      const auto [negative, at] = heap.back();
      heap.pop_back();
      const int row = at / kMapStorageCols, col = at % kMapStorageCols;
      if (-negative != cells_[row][col]) continue;
      const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      for (const auto& step : steps) {
        const int r = row + step[0], c = col + step[1];
        if (r < 0 || r >= kMapRows || c < 0 || c >= cols_) continue;
        const int code = layout.cells[r][c];
        if (code == Wall) continue;
        const bool spike = code == SpikeUp || code == SpikeLeft || code == SpikeRight || code == SpikeDown;
        const int cost = -negative + (spike ? kSpikeCost : 1);
        if (cost >= cells_[r][c]) continue;
        cells_[r][c] = cost;
        push(cost, r, c);
      }
    }
  }

  int Of(int mapX, int y) const {
    int best = kFar * kTileSize;
    for (int row : {y / kTileSize, (y + kTileSize - 1) / kTileSize}) {
      for (int col : {mapX / kTileSize, (mapX + kTileSize - 1) / kTileSize}) {
        if (row < 0 || row >= kMapRows || col < 0 || col >= cols_ || cells_[row][col] == kFar) continue;
        const int offset = std::abs(mapX - col * kTileSize) + std::abs(y - row * kTileSize);
        best = std::min(best, cells_[row][col] * kTileSize + offset);
      }
    }
    return best;
  }

 private:
  static constexpr int kFar = 1 << 20;
  static constexpr int kSpikeCost = 25;
  int cols_ = 0;
  std::array<std::array<int, kMapStorageCols>, kMapRows> cells_{};
};

}  // namespace

KeySet SolverKeys(std::uint8_t bits) {
  KeySet keys;
  if (bits & kPressRight) keys.Add(kRightKey);
  if (bits & kPressLeft) keys.Add(kLeftKey);
  if (bits & kPressShift) keys.Add(kShiftKey);
  if (bits & kPressJump) keys.Add(kJumpKey);
  if (bits & kPressCtrl) keys.Add(kCtrlKey);
  return keys;
}

SolveResult Solve(const SolveOptions& options, const std::function<void(const SolveProgress&)>& progress) {
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  auto elapsed = [&]() { return std::chrono::duration<double>(Clock::now() - started).count(); };
  SolveResult result;

  // The title menu, exactly as a replay of this stage plays it.
  auto title = std::make_unique<GameState>();
  Replay menu;
  menu.stage = options.stage;
  menu.mode = Mode::SpeedRun;
  ForEachPass(menu, [&](KeySet keys) {
    Step(*title, keys);
    return true;
  });

  // Roots: the stage after 0, 1, 2, ... passes with no key. The timer waits for
  // the first move, so these passes are free; they end once the fall is over.
  std::vector<std::unique_ptr<GameState>> roots;
  roots.push_back(std::make_unique<GameState>(*title));
  for (int w = 1; w <= kMaxWaitPasses; ++w) {
    auto next = std::make_unique<GameState>(*roots.back());
    Step(*next, {});
    std::uint64_t before = 0, after = 0;
    const bool settled = w > 1 && Pack(*roots.back(), before) && Pack(*next, after) && before == after;
    if (settled) break;
    roots.push_back(std::move(next));
  }

  const MapTimeline timeline(*roots.front(), options.maxFrames + 1);
  result.mapPeriod = timeline.period();
  Visited visited;
  const PassesToGoal toGoal(options.stage);
  if (options.bound > 0 && options.slowSteps) {
    result.message = "a bound needs a search without slow steps";
    return result;
  }
  auto fresh = [&](std::uint64_t key, int frame) {
    if (options.bound > 0 && frame + toGoal.Of(key) >= options.bound) return false;
    if (!timeline.Repeats()) return true;
    // Forgetting only costs repeated work; it keeps a long search inside its memory.
    if (visited.size() >= kMaxVisited) visited.Clear();
    return visited.Offer(key, timeline.Context(frame));
  };

  // Every node of a frame starts as the frame's first surviving child of the
  // frame before: the fields outside a node are the same for all of them.
  auto scratch = std::make_unique<GameState>();
  auto base = std::make_unique<GameState>();
  auto nextBase = std::make_unique<GameState>();
  bool haveBase = false;
  Frame current, next;
  std::vector<std::vector<std::uint32_t>> history;  // history[f - 1]: links of frame f's nodes
  std::uint64_t expanded = 0;

  auto finish = [&](int frame, std::size_t node, std::uint8_t bits) {
    // Walk the links back from the clearing pass to the root it started from.
    std::vector<std::uint8_t> reversed{bits};
    std::size_t at = node;
    for (int f = frame; f >= 1; --f) {
      const std::uint32_t link = history[f - 1][at];
      reversed.push_back(static_cast<std::uint8_t>(link & ((1u << kLinkBits) - 1)));
      at = link >> kLinkBits;
    }
    // `at` is now the number of free passes waited before the first move.
    result.passes.assign(at, 0);
    result.passes.insert(result.passes.end(), reversed.rbegin(), reversed.rend());
    result.found = true;
    result.frameCount = frame + 1;
    result.expanded = expanded;
    result.visited = visited.size();
    result.seconds = elapsed();
  };

  // Frame 1: the first moves, from every root.
  {
    auto child = std::make_unique<GameState>();
    std::uint8_t opts[32];
    for (std::size_t w = 0; w < roots.size(); ++w) {
      const int n = Options(options, 0, 0, opts);
      for (int i = 0; i < n; ++i) {
        if ((opts[i] & (kPressRight | kPressLeft | kPressJump)) == 0) continue;  // starts no timer
        *child = *roots[w];
        Step(*child, SolverKeys(opts[i]));
        ++expanded;
        if (child->run.isCleared == 1) {
          result.passes.assign(w, 0);
          result.passes.push_back(opts[i]);
          result.found = true;
          result.frameCount = child->run.frameCount;
          result.expanded = expanded;
          result.seconds = elapsed();
          return result;
        }
        if (child->run.isDead == 1 || child->run.timerStarted == 0) continue;
        std::uint64_t key = 0;
        if (!Pack(*child, key) || !fresh(key, 1)) continue;
        if (!haveBase) {
          *scratch = *child;
          *base = *child;
          haveBase = true;
        }
        next.Add(key, Link(w, opts[i]));
      }
    }
  }

  const GoalDistance distance(options.stage);
  GameState& s = *scratch;

  for (int frame = 1; frame < options.maxFrames; ++frame) {
    std::swap(current, next);
    next.Clear();
    if (current.size() == 0) {
      result.boundProven = options.bound > 0 && result.exact;
      result.message = options.bound > 0
                           ? "no clear in fewer than " + std::to_string(options.bound) + " passes"
                           : "every route ends in a death by frame " + std::to_string(frame);
      result.expanded = expanded;
      result.seconds = elapsed();
      return result;
    }
    if (current.size() >= (std::size_t{1} << (32 - kLinkBits))) {
      result.message = "too many states at frame " + std::to_string(frame) + "; try --beam";
      result.expanded = expanded;
      result.seconds = elapsed();
      return result;
    }
    bool cut = false;
    if (options.beamWidth > 0 && current.size() > options.beamWidth) {
      // Keep the nodes nearest the goal through the maze, but only so many in
      // any one cell: the ones that wait for a block or a spike to turn are
      // never the nearest, and a beam of near-copies dies together.
      auto& keys = current.keys();
      auto& links = current.links();
      std::vector<std::pair<int, std::uint32_t>> order(keys.size());
      for (std::size_t i = 0; i < keys.size(); ++i) {
        const int x = Get(keys[i], kPlayerX) - Get(keys[i], kScrollX);
        const int y = Get(keys[i], kPlayerY);
        order[i] = {distance.Of(x, y), static_cast<std::uint32_t>(i)};
      }
      std::sort(order.begin(), order.end());
      const std::size_t perCell = std::max<std::size_t>(16, options.beamWidth / 100);
      std::vector<std::uint32_t> inCell(static_cast<std::size_t>(kMapRows) * kMapStorageCols, 0);
      std::vector<std::pair<int, std::uint32_t>> kept;
      for (const auto& entry : order) {
        if (kept.size() == options.beamWidth) break;
        const std::uint64_t k = keys[entry.second];
        const int x = Get(k, kPlayerX) - Get(k, kScrollX);
        const int row = std::clamp(Get(k, kPlayerY) / kTileSize, 0, kMapRows - 1);
        const int col = std::clamp(x / kTileSize, 0, kMapStorageCols - 1);
        std::uint32_t& count = inCell[static_cast<std::size_t>(row) * kMapStorageCols + col];
        if (count == perCell) continue;
        ++count;
        kept.push_back(entry);
      }
      order.swap(kept);
      std::vector<std::uint64_t> keptKeys;
      std::vector<std::uint32_t> keptLinks;
      for (const auto& entry : order) {
        keptKeys.push_back(keys[entry.second]);
        keptLinks.push_back(links[entry.second]);
      }
      keys.swap(keptKeys);
      links.swap(keptLinks);
      cut = true;
      result.exact = false;
    }
    history.push_back(current.links());
    result.peakNodes = std::max(result.peakNodes, current.size());

    const auto& keys = current.keys();
    bool haveNextBase = false;
    std::uint8_t opts[32];
    result.nodesExpanded += keys.size();
    for (std::size_t node = 0; node < keys.size(); ++node) {
      const std::uint64_t key = keys[node];
      const int n = Options(options, Get(key, kAlign), Get(key, kJumpHold), opts);
      for (int i = 0; i < n; ++i) {
        // Every field is set afresh: the node's own from its key, the rest
        // from the frame's base. The map is shared, and the stage scripts'
        // writes for this frame are the same whichever node runs them, so
        // running them again is harmless.
        CopyStateFields<0, state_field::kNode | state_field::kShared>(s, *base);
        Unpack(key, s);
        Step(s, SolverKeys(opts[i]));
        ++expanded;
        if (s.run.isCleared == 1) {
          finish(frame, node, opts[i]);
          return result;
        }
        if (s.run.isDead == 1) continue;
        if (!haveNextBase) {
          CopyStateFields<0, state_field::kShared>(*nextBase, s);
          haveNextBase = true;
        }
        std::uint64_t childKey = 0;
        if (!Pack(s, childKey) || !fresh(childKey, frame + 1)) continue;
        next.Add(childKey, Link(node, opts[i]));
      }
    }
    std::swap(base, nextBase);

    if (progress) {
      int best = 1 << 30;
      for (std::uint64_t k : keys) best = std::min(best, distance.Of(Get(k, kPlayerX) - Get(k, kScrollX), Get(k, kPlayerY)));
      progress({frame, current.size(), expanded, elapsed(), cut, visited.size(), best});
    }
    if (options.timeLimitSeconds > 0 && elapsed() > options.timeLimitSeconds) {
      result.message = "time limit reached at frame " + std::to_string(frame);
      result.expanded = expanded;
      result.seconds = elapsed();
      return result;
    }
  }
  result.message = "no clear within " + std::to_string(options.maxFrames) + " frames";
  result.expanded = expanded;
  result.seconds = elapsed();
  return result;
}

}  // namespace vrp
