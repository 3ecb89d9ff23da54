#pragma once

#include "picture/Bitmap.h"

namespace kestrova {

// EXIF orientations: how a stored picture is to be turned to be seen upright. 1 upright,
// 2 mirrored left to right, 3 turned half round, 4 mirrored top to bottom, 5 mirrored along the
// main diagonal, 6 to be turned a quarter clockwise, 7 mirrored along the other diagonal,
// 8 to be turned a quarter anticlockwise.

// Whether the upright picture has width and height swapped (orientations 5 to 8).
bool SwapsSides(int orientation);

// Writes `stored` as it is seen upright into `upright` (24-bit RGB; palettes are expanded).
void TurnUpright(const Bitmap& stored, int orientation, Bitmap& upright);

}  // namespace kestrova
