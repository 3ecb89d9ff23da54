#pragma once

namespace kestrova {

// Keeps the large blocks the codec allocates for every picture in the process, to be reused by
// the next picture, instead of returning them to the system and having their pages faulted in
// afresh (touching new memory costs more than decoding a photograph). Call once at start-up,
// before any thread exists.
void KeepLargeBlocksForReuse();

}  // namespace kestrova
