/*
 * Saves finished runs as replay files in a "records" folder beside the best-time file, whose path
 * decides where the folder lies. KeepRecords writes stageNN.vrp only when the recorder reports a
 * proven new best, and KeepLastRecord writes last.vrp. Both go through WriteRecord, which makes
 * the folder, builds the path and writes the recorder's text atomically.
 */
#include "run/records.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "run/atomic_file.h"
#include "run/best_times.h"

namespace {

constexpr const char* kRecordsFolder = "records";

// Creates the folder when it is missing; records are the player's own, so only they may read them.
bool MakeRecordsFolder(char* path, std::size_t size) {
  // An empty name gives the folder path itself, ending in a slash.
  if (!RecordPath("", path, size)) return false;
  // An existing folder is taken as it is.
  if (::mkdir(path, 0700) == 0 || errno == EEXIST) return true;
  std::fprintf(stderr, "velmora: could not make the records folder \"%s\": %s\n", path, std::strerror(errno));
  return false;
}

void WriteRecord(vrp::RunRecorder& recorder, const char* name) {
  char path[4096];
  if (!MakeRecordsFolder(path, sizeof path)) return;
  if (!RecordPath(name, path, sizeof path)) return;
  const std::string_view text = recorder.FinishedText();
  // Empty text means the record did not fit its buffer.
  if (text.empty()) {
    std::fprintf(stderr, "velmora: could not write \"%s\": the record does not fit its buffer\n", path);
    return;
  }
  // The result is dropped: a failed write has already printed its own line.
  WriteFileAtomically(path, text.data(), text.size());
}

}  // namespace

bool RecordPath(const char* name, char* out, std::size_t size) {
  const char* file = BestTimeFilePath();
  const char* slash = std::strrchr(file, '/');
  // The folder part keeps its slash; "saves/save.dat" gives "saves/records/stage05.vrp", and a
  // bare "save.dat" gives "records/stage05.vrp".
  const int folderLength = slash == nullptr ? 0 : static_cast<int>(slash - file + 1);
  const int n = std::snprintf(out, size, "%.*s%s/%s", folderLength, file, kRecordsFolder, name);
  if (n < 0 || static_cast<std::size_t>(n) >= size) {
    std::fprintf(stderr, "velmora: the records folder beside \"%s\" has too long a path\n", file);
    return false;
  }
  return true;
}

void KeepRecords(vrp::RunRecorder& recorder) {
  if (recorder.FinishedNewBest()) {
    char name[16];
    std::snprintf(name, sizeof name, "stage%02d.vrp", recorder.Finished().header.stage);
    WriteRecord(recorder, name);
  } else if (recorder.UnprovenNewBest()) {
    std::fprintf(stderr, "velmora: the new best time has no record: the run left the stage in the pass of its clear\n");
  }
}

void KeepLastRecord(vrp::RunRecorder& recorder) {
  if (recorder.HasFinished()) WriteRecord(recorder, "last.vrp");
}
