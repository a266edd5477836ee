#pragma once
// The interface toolkit in one include.
#include "engine/ui/canvas.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/safe_area.h"
#include "engine/ui/sprites.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"
