#pragma once

namespace kestrova {

// The scale, in eighths of the full size, at which to decode a source of `source_width` x
// `source_height` that becomes `target_width` x `target_height`, when a close result is enough
// (kestrova-batch --fast): libjpeg decodes at M/8 of the size (ceil(side x M / 8)) for a
// fraction of the work. The smallest M whose decoded size is still at least twice the target's
// in both sides: the reduced decode averages blocks of pixels, which folds fine patterns back as
// moire near its own limit, and the resample's reduction by two or more removes what it folds.
// 8 (the full size) when no smaller scale leaves that much.
int ShrinkOnLoadEighths(int source_width, int source_height, int target_width, int target_height);

}  // namespace kestrova
