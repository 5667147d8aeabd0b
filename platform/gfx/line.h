#pragma once
// The line object lives beside the sprite: both draw in pixels of the bound target.
#include "platform/gfx/sprite.h"
