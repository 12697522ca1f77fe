// Net message bytes, player numbers and the current message.
#include "io/net_message.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "runtime/frame_services.h"
#include "runtime/memblock_layouts.h"
#include "runtime/memblocks.h"
#include "runtime/runtime_errors.h"

namespace qm {

std::array<uint32_t, kNetPlayerNumbers + 1> NetPlayerIds{};
NetCurrentMessageRecord NetCurrentMessage;

void ClearNetPlayerIds() { NetPlayerIds.fill(0); }

// The scan does not stop at the first free number, so an id held past a gap is still found. For
// example, with number 1 free and 2 holding 9, id 9 returns 2 instead of taking 1. An id 0 never
// matches, gets the lowest free number and stores 0 there, so that number stays free.
int32_t NetPlayerNumberFromId(uint32_t id) {
  int32_t firstFree = -1;
  for (int32_t number = 1; number <= kNetPlayerNumbers; ++number) {
    const uint32_t held = NetPlayerIds[static_cast<size_t>(number)];
    if (held == id && id != 0) return number;
    if (held == 0 && firstFree < 0) firstFree = number;
  }
  // When every number is taken, firstFree stays -1, nothing is stored and -1 is returned.
  if (firstFree > 0) NetPlayerIds[static_cast<size_t>(firstFree)] = id;
  return firstFree;
}

namespace {

// Low byte first: 0x01020304 becomes 04 03 02 01, the order Word32 and the receiver's size check
// read back.
void PutLittleEndian32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The first 32-bit word of `bytes`; 0 when they hold fewer than 4 bytes.
uint32_t Word32(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 4) return 0;
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Reads only the payload's first 4 bytes; a shorter payload gives 0.
uint32_t PayloadWord() { return Word32(NetCurrentMessage.payload); }

}  // namespace

// True only when both a net system exists and NetSessionState is not kNetNoSession; a lost session
// sets the state back to kNetNoSession, so this turns false even though the net system stays.
bool SessionOpen() { return NetSystemPointer != nullptr && NetSessionState != kNetNoSession; }

void BuildAndSendNetMessage(int32_t type, int32_t playerNumber, std::span<const uint8_t> payload,
                            bool guaranteed) {
  // The session is checked before the player number, so without a session W8513 is raised whatever
  // number was passed.
  if (!SessionOpen()) return RaiseRuntimeWarning(kWarningNetNoSession);
  uint32_t receiver = 0;
  if (playerNumber != 0) {
    // Negative numbers, numbers over 255 and free numbers all give W8514 before anything is built
    // or sent.
    if (playerNumber < 1 || playerNumber > kNetPlayerNumbers ||
        NetPlayerIds[static_cast<size_t>(playerNumber)] == 0)
      return RaiseRuntimeWarning(kWarningNetNoPlayer);
    receiver = NetPlayerIds[static_cast<size_t>(playerNumber)];
  }
  NetSystemPointer->NetSend(receiver, BuildNetMessage(type, payload), guaranteed);
}

std::vector<uint8_t> BuildNetMessage(int32_t type, std::span<const uint8_t> payload) {
  // The 8-byte header comes first: the type, then the payload size. Type 1 with a 4-byte payload
  // gives 12 bytes whose size field is 04 00 00 00, which is what NetSystem::WellFormed demands on
  // arrival.
  std::vector<uint8_t> message(8 + payload.size());
  PutLittleEndian32(message.data(), static_cast<uint32_t>(type));
  PutLittleEndian32(message.data() + 4, static_cast<uint32_t>(payload.size()));
  // An empty payload's data() may be null, and memcpy with a null pointer is undefined even for
  // zero bytes.
  if (!payload.empty()) std::memcpy(message.data() + 8, payload.data(), payload.size());
  return message;
}

void TakeNetMessage(const NetQueuedMessage& message) {
  // Freed first, so a message of a type outside 1 to 8 leaves the payload empty and the value
  // readers return 0 or empty text for it.
  FreeNetMessagePayload();
  NetCurrentMessage.exists = 1;
  NetCurrentMessage.type = static_cast<int32_t>(Word32(message.message));
  NetCurrentMessage.sender = message.sender;
  NetCurrentMessage.receiver = message.receiver;
  // Only the types 1 to 8 keep their payload; the queue's check has already made the size field
  // match the bytes after the header.
  if (NetCurrentMessage.type >= kNetInteger && NetCurrentMessage.type <= kNetMesh &&
      message.message.size() >= 8)
    NetCurrentMessage.payload.assign(message.message.begin() + 8, message.message.end());
}

// Swapping with an empty vector releases the capacity, which clear() would keep.
void FreeNetMessagePayload() { std::vector<uint8_t>().swap(NetCurrentMessage.payload); }

namespace {

// The current payload copied into the transfer block and handed to `make`; the block is freed
// again. False after `allocationError` when the block cannot be had.
template <typename Make>
bool MakeFromTransferBlock(int32_t allocationError, Make make) {
  const std::vector<uint8_t>& payload = NetCurrentMessage.payload;
  Memblock& transfer = *MemblockEntry(kTransferMemblock);
  // The block is sized to the payload exactly; on failure nothing is copied and the caller's own
  // error code is raised.
  if (!AllocateMemblock(transfer, payload.size())) {
    RaiseRuntimeError(allocationError);
    return false;
  }
  std::memcpy(transfer.data, payload.data(), payload.size());
  // The block is freed whether or not `make` succeeded, and make's result is passed on.
  const bool made = make(transfer);
  FreeMemblock(transfer);
  return made;
}

// A payload that failed its layout's check: a warning, nothing made.
bool RefusePayload() {
  RaiseRuntimeWarning(kErrorMemblockRange);
  return false;
}

}  // namespace

bool ReceiveNetPicture(int32_t number, int32_t allocationError) {
  DisplayServices& display = *Services().display;
  const int depth = display.DisplayDepth();
  // A depth of 0 or less is refused before the layout check, since casting a negative depth to
  // uint32_t would give a huge value.
  if (depth <= 0 || !CheckPictureLayout(NetCurrentMessage.payload, static_cast<uint32_t>(depth)))
    return RefusePayload();
  return MakeFromTransferBlock(allocationError, [&](const Memblock& transfer) {
    // Any type other than kNetImage makes a bitmap; the caller has already checked the type.
    return NetCurrentMessage.type == kNetImage ? display.MakeImageFromMemblock(transfer, number)
                                               : display.MakeBitmapFromMemblock(transfer, number);
  });
}

bool ReceiveNetSound(int32_t number, int32_t allocationError) {
  if (!CheckSoundLayout(NetCurrentMessage.payload)) return RefusePayload();
  return MakeFromTransferBlock(allocationError, [&](const Memblock& transfer) {
    return Services().sound->MakeSoundFromMemblock(transfer, number);
  });
}

bool ReceiveNetMesh(int32_t number, int32_t allocationError) {
  if (!CheckMeshLayout(NetCurrentMessage.payload)) return RefusePayload();
  return MakeFromTransferBlock(allocationError, [&](const Memblock& transfer) {
    return Services().engine3d->MakeMeshFromMemblock(transfer, number);
  });
}

int32_t NetMessageInteger() {
  // A payload of 2A 00 00 00 gives 42.
  return NetCurrentMessage.type == kNetInteger ? static_cast<int32_t>(PayloadWord()) : 0;
}

float NetMessageFloat() {
  // The word's bits are reinterpreted, not converted: 00 00 80 3F gives 1.0f.
  return NetCurrentMessage.type == kNetFloat ? std::bit_cast<float>(PayloadWord()) : 0.0f;
}

std::string NetMessageText() {
  if (NetCurrentMessage.type != kNetText) return {};
  const std::vector<uint8_t>& bytes = NetCurrentMessage.payload;
  // The bytes 'H' 'i' 0 'x' give "Hi"; without a zero the whole payload becomes the text.
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  return std::string(bytes.begin(), end);
}

}  // namespace qm
