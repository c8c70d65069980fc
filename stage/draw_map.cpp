#include "stage/draw_map.h"

void DrawMap(const GameState&) {}
