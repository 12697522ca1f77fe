// Net messages as programs send and read them (io/net_protocol.md): the NetMessage bytes (type, payload size,
// payload; little-endian), the player numbers 1-255 a program knows players by, and the current message that
// the last GET NET MESSAGE took.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "io/net_system.h"

namespace qm {

enum NetMessageType : int32_t {
  kNetInteger = 1,
  kNetFloat = 2,
  kNetText = 3,
  kNetMemblock = 4,
  kNetImage = 5,
  kNetBitmap = 6,
  kNetSound = 7,
  kNetMesh = 8,
};

inline constexpr int32_t kNetPlayerNumbers = 255;

// One player id per number 1-255 (index 0 unused); 0 means the number is free.
extern std::array<uint32_t, kNetPlayerNumbers + 1> NetPlayerIds;
void ClearNetPlayerIds();
// The number of a player id: the number holding it, else the id is stored at the lowest free
// number; -1 when every number is taken.
int32_t NetPlayerNumberFromId(uint32_t id);

struct NetCurrentMessageRecord {
  uint8_t exists = 0;
  int32_t type = 0;
  uint32_t sender = 0, receiver = 0;
  std::vector<uint8_t> payload;  // what the message carried after its header (types 1 to 8)
};
extern NetCurrentMessageRecord NetCurrentMessage;

inline constexpr int32_t kWarningNetNoSession = 8513;
inline constexpr int32_t kWarningNetNoPlayer = 8514;

// True while a net system holds a created or joined session.
bool SessionOpen();

// Sends the payload as a message of `type` to player `playerNumber` (0 all players): W8513 without
// a session, W8514 for a number that holds no player.
void BuildAndSendNetMessage(int32_t type, int32_t playerNumber, std::span<const uint8_t> payload,
                            bool guaranteed);

// The NetMessage bytes of a payload.
std::vector<uint8_t> BuildNetMessage(int32_t type, std::span<const uint8_t> payload);
// GET NET MESSAGE's taking of a received message into the current message; the previous payload
// is freed whatever its type. `message` has passed the queue's header checks.
void TakeNetMessage(const NetQueuedMessage& message);
// The current message's payload freed (FREE NET GAME, the run's end).
void FreeNetMessagePayload();

// NET MESSAGE IMAGE and BITMAP once the message's type and the number are checked: the current
// payload made into image or bitmap `number` through the transfer block 257, which is freed again.
// A payload that is not a whole picture at the display's depth raises warning 5105 and changes
// nothing, so a lying peer neither ends the program nor makes anything read outside its payload;
// an allocation that fails raises `allocationError`. True when the picture was made.
bool ReceiveNetPicture(int32_t number, int32_t allocationError);
// NET MESSAGE SOUND likewise: the payload must pass the sound layout's check (warning 5105).
bool ReceiveNetSound(int32_t number, int32_t allocationError);
// NET MESSAGE MESH likewise: the payload must hold a whole mesh whose faces lie inside its arrays
// (warning 5105).
bool ReceiveNetMesh(int32_t number, int32_t allocationError);

// The value of an integer or float message; 0 for any other type and for a payload under 4 bytes.
int32_t NetMessageInteger();
float NetMessageFloat();
// A text message's text: the payload up to its first zero, or the whole payload when it has none.
std::string NetMessageText();

}  // namespace qm
