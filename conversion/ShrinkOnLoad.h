#pragma once

namespace kestrova {

// The scale, in eighths of the full size, at which to decode a source of `source_width` x
// `source_height` that becomes `target_width` x `target_height`, when a close result is enough
// (kestrova-batch --fast): libjpeg decodes at M/8 of the size (ceil(side x M / 8)) for a
// fraction of the work. Only when the target is at most half the source in a side; then the
// smallest M whose decoded size is still at least the target's in both sides, so the resample
// onto the target only ever reduces. 8 (the full size) otherwise.
int ShrinkOnLoadEighths(int source_width, int source_height, int target_width, int target_height);

}  // namespace kestrova
