/*
 * Defines both entry points declared in run_rules.h; each returns without reading or changing the
 * state.
 */
#include "app/run_rules.h"

void DrawInterfacePictures(const GameState&) {}
void ApplyRunRules(GameState&) {}
