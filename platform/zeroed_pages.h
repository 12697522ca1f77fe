// Fresh zero pages straight from the system, for large tables of which a run writes little: the
// heap serves even large blocks from the reserve it keeps on large pages, so calloc clears every
// byte of them; these pages cost only where they are written.
#pragma once
#include <cstddef>

namespace qm::platform {

// `bytes` of zeroed memory on pages of their own, or null when the system has none to give.
void* MapZeroedPages(std::size_t bytes);
// Gives back memory from MapZeroedPages (`bytes` as asked for); null is ignored.
void UnmapZeroedPages(void* pages, std::size_t bytes);

}  // namespace qm::platform
