// LOCK and UNLOCK BACKBUFFER and the five queries of the locked back buffer: its address, width,
// height, depth and pitch, each -1 while nothing is locked. None of them raises an error.
#include <cstdint>

#include "display/display_commands.h"
#include "display/draw_request_queue.h"
#include "platform/display/surface.h"
#include "resources/command_ids.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"

namespace qm {
namespace {

struct BackBufferLockRecord {
  int32_t address = 0, width = 0, height = 0, depth = 0, pitch = 0;
  platform::Surface* surface = nullptr;  // the surface holding the lock
};
BackBufferLockRecord gLock;

Pc CmdLockBackbuffer(Pc at) {
  platform::Surface* surface = BackBufferSurface();
  platform::LockedRect locked;
  if (surface == nullptr || gLock.surface != nullptr ||
      surface->Lock(nullptr, platform::kLockWait, locked) != platform::DisplayResult::Ok)
    return at + 1;
  // Surfaces live below 2 GiB, so the address fits the program's integer.
  gLock.address = static_cast<int32_t>(reinterpret_cast<uintptr_t>(locked.bits));
  gLock.width = locked.width;
  gLock.height = locked.height;
  gLock.depth = platform::BitsPerPixel(locked.format);
  gLock.pitch = locked.pitch;
  gLock.surface = surface;
  return at + 1;
}

Pc CmdUnlockBackbuffer(Pc at) {
  ReleaseBackBufferLock();
  return at + 1;
}

template <int32_t BackBufferLockRecord::*field>
Pc QueryLock(Pc at) {
  Operands in(at);
  in.Int() = gLock.address != 0 ? gLock.*field : -1;
  return in.Next();
}

constexpr CommandRegistration kBackBufferCommands[] = {
    {kCmdLockBackbuffer, CmdLockBackbuffer},
    {kCmdUnlockBackbuffer, CmdUnlockBackbuffer},
    {kCmdGetBackbufferPtr, QueryLock<&BackBufferLockRecord::address>},
    {kCmdGetBackbufferWidth, QueryLock<&BackBufferLockRecord::width>},
    {kCmdGetBackbufferHeight, QueryLock<&BackBufferLockRecord::height>},
    {kCmdGetBackbufferDepth, QueryLock<&BackBufferLockRecord::depth>},
    {kCmdGetBackbufferPitch, QueryLock<&BackBufferLockRecord::pitch>},
};

}  // namespace

// The lock is released with the surface it was taken on, should that still be the back buffer; a
// run that ends while locked leaves no surface locked.
void ReleaseBackBufferLock() {
  if (gLock.surface != nullptr && gLock.surface == BackBufferSurface()) gLock.surface->Unlock();
  gLock = {};
}

constinit const CommandFamily kBackBufferFamily{kBackBufferCommands, {}};

}  // namespace qm
