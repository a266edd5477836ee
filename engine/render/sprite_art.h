#pragma once
// The sprite art is in the one sprite table, engine/ui/sprites.h (pixels and native sizes side by
// side); this header stays for the includes that name it here.
#include "engine/ui/sprites.h"
