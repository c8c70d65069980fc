/*
 * Both functions take the game state and return without touching it.
 */
#include "app/best_times.h"

void ReadBestTimes(GameState&) {}
void WriteBestTimes(GameState&) {}
