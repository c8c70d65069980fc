#include "stage/layouts.h"

// Placeholder until the layout files are wired in.
namespace {
StageLayout gLayouts[kStageCount + 1];
}

void SetUpStageMaps() {}

const StageLayout& StoredLayout(int stage) { return gLayouts[stage]; }
