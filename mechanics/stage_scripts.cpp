#include "mechanics/mechanics.h"

void AdvanceStageScripts(GameState&) {}
