// What the processor can run, asked of it once, at the first question: a start that never asks
// asks the processor nothing (on a virtual machine each question costs a trip to the host).
#pragma once

namespace qm::platform {

// Whether the processor runs AVX2 and the system saves its registers.
bool ProcessorRunsAvx2();

}  // namespace qm::platform
