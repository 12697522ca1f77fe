// The executable's code mapped in one system call at start.
#pragma once

namespace qm::platform {

// Asks the kernel to map every page of the executable's code now, in one call. A start runs code
// spread over the whole executable; each first run of a page not yet mapped traps into the kernel,
// which maps that page and its neighbours, and on a virtual machine every such trap costs several
// microseconds, more than mapping the neighbours itself. Mapping all the code at once costs a
// fraction of the traps it saves. Nothing is read that is not already cached, and where the kernel
// cannot do it (before Linux 5.14) nothing changes. Call it first, before the static constructors
// when it can be.
void MapCodePages();

}  // namespace qm::platform
