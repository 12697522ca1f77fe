// libFuzzer target for a received NetMessage: the input is what a peer's message carried. When the
// queue would accept it, it becomes the current message and every reader runs over it; readers
// must stay within the payload, and a text never holds more than the payload's bytes. A picture
// (types 5 and 6) goes through the picture check to a display that aborts when it is handed a
// block that is not a whole picture at its depth; the transfer block is empty again afterwards.
// A sound (type 7) likewise reaches a sound subsystem that aborts on a block that is not a whole
// sound, and a mesh (type 8) a 3D engine that aborts on a block that is not a whole mesh whose
// faces lie inside its arrays.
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

class CheckingSound : public qm::SoundServices {
 public:
  bool MakeSoundFromMemblock(const qm::Memblock& block, int32_t /*number*/) override {
    if (!qm::CheckSoundLayout(std::span<const uint8_t>(block.data, block.size))) std::abort();
    return true;
  }
};

class CheckingEngine3D : public qm::Engine3DServices {
 public:
  bool MakeMeshFromMemblock(const qm::Memblock& block, int32_t /*number*/) override {
    if (!qm::CheckMeshLayout(std::span<const uint8_t>(block.data, block.size))) std::abort();
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CheckingDisplay display;
  static CheckingSound sound;
  static CheckingEngine3D engine3d;
  qm::Services().display = &display;
  qm::Services().sound = &sound;
  qm::Services().engine3d = &engine3d;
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
  if (qm::NetCurrentMessage.type == qm::kNetSound && !qm::NetCurrentMessage.payload.empty()) {
    (void)qm::ReceiveNetSound(1, 3000);
    if (qm::MemblockEntry(qm::kTransferMemblock)->data != nullptr) std::abort();
  }
  if (qm::NetCurrentMessage.type == qm::kNetMesh && !qm::NetCurrentMessage.payload.empty()) {
    (void)qm::ReceiveNetMesh(1, 7000);
    if (qm::MemblockEntry(qm::kTransferMemblock)->data != nullptr) std::abort();
  }
  qm::ResetRuntimeErrorState();
  qm::FreeNetMessagePayload();
  return 0;
}
