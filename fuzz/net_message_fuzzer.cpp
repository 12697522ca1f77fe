// libFuzzer target for a received NetMessage: the input is what a peer's message carried. When the
// queue would accept it, it becomes the current message and every reader runs over it; readers
// must stay within the payload, and a text never holds more than the payload's bytes. A picture
// (types 5 and 6) goes through the picture check to a display that aborts when it is handed a
// block that is not a whole picture at its depth; the transfer block is empty again afterwards.
// Sound and mesh payloads (types 7 and 8) go through their layouts' checks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "io/net_message.h"
#include "io/net_system.h"
#include "runtime/frame_services.h"
#include "runtime/memblock_layouts.h"
#include "runtime/memblocks.h"
#include "runtime/runtime_errors.h"

namespace {

class CheckingDisplay : public qm::DisplayServices {
 public:
  int DisplayDepth() override { return 16; }
  bool MakeImageFromMemblock(const qm::Memblock& block, int32_t /*number*/) override { return Check(block); }
  bool MakeBitmapFromMemblock(const qm::Memblock& block, int32_t /*number*/) override { return Check(block); }

 private:
  static bool Check(const qm::Memblock& block) {
    if (!qm::CheckPictureLayout(std::span<const uint8_t>(block.data, block.size), 16)) std::abort();
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CheckingDisplay display;
  qm::Services().display = &display;
  const std::span<const uint8_t> bytes(data, size);
  if (!qm::NetSystem::WellFormed(bytes)) return 0;
  qm::NetQueuedMessage message;
  message.message.assign(data, data + size);
  message.sender = 2;
  message.receiver = 1;
  qm::TakeNetMessage(message);
  if (qm::NetCurrentMessage.payload.size() > size - 8) std::abort();
  (void)qm::NetMessageInteger();
  (void)qm::NetMessageFloat();
  if (qm::NetMessageText().size() > size - 8) std::abort();
  if (qm::NetCurrentMessage.type == qm::kNetImage || qm::NetCurrentMessage.type == qm::kNetBitmap) {
    (void)qm::ReceiveNetPicture(1, 500);
    if (qm::MemblockEntry(qm::kTransferMemblock)->data != nullptr) std::abort();
  }
  // The checks that sound and mesh payloads will pass before anything is made of them.
  if (qm::NetCurrentMessage.type == qm::kNetSound) (void)qm::CheckSoundLayout(qm::NetCurrentMessage.payload);
  if (qm::NetCurrentMessage.type == qm::kNetMesh) (void)qm::CheckMeshLayout(qm::NetCurrentMessage.payload);
  qm::ResetRuntimeErrorState();
  qm::FreeNetMessagePayload();
  return 0;
}
