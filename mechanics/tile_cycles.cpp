#include "mechanics/mechanics.h"

void ApplyTileCycles(GameState&) {}
