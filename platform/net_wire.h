// The bytes of our own session protocol (see io/net_protocol.md): the frames that travel inside the
// ENet connection between a session's host and its members, and the datagrams of the enumeration.
// Only encoding and decoding live here, so every reader of outside bytes can be tested and fuzzed
// without a network. All numbers are little-endian; a text is a 16-bit length and its bytes.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qm::platform {

// The largest payload a player message may carry, and so the largest frame either side accepts.
inline constexpr size_t kNetMaxPayload = 16u * 1024 * 1024;
inline constexpr size_t kNetMaxFrame = kNetMaxPayload + 16;
// Session, player and address texts are cut to this many bytes.
inline constexpr size_t kNetMaxName = 255;

using NetInstance = std::array<uint8_t, 16>;

enum class FrameKind : uint8_t {
  kJoin = 1,           // member -> host: listen port, player name
  kRejoin = 2,         // member -> new host after migration: listen port, the ids it owns
  kAccept = 3,         // host -> member: its id, the session and the players it may see
  kRefuse = 4,         // host -> member: the reason
  kPlayerAdded = 5,    // host -> members
  kPlayerRemoved = 6,  // host -> members
  kCreatePlayer = 7,   // member -> host: token, name
  kCreatedPlayer = 8,  // host -> member: token, id (0: refused)
  kDestroyPlayer = 9,  // member -> host: id
  kData = 10,          // either way: from, to, payload
};

enum class RefuseReason : uint8_t { kFull = 1, kClosed = 2, kUnknown = 3 };

// Flags of a session, as the host announces them.
inline constexpr uint32_t kNetFlagMigrateHost = 1;
inline constexpr uint32_t kNetFlagClientServer = 2;
inline constexpr uint32_t kNetFlagJoinDisabled = 4;

// A player as the host describes it: the owning process's address (IPv4, network order; 0 for the
// host itself) and the port its session endpoint listens on.
struct WirePlayer {
  uint32_t id = 0;
  uint32_t ownerAddress = 0;
  uint16_t ownerPort = 0;
  std::string name;
};

// One decoded frame; the fields its kind carries are set, the rest keep their defaults.
struct Frame {
  FrameKind kind = FrameKind::kData;
  uint16_t listenPort = 0;          // kJoin, kRejoin
  std::string name;                 // kJoin, kCreatePlayer; the session name in kAccept
  std::vector<uint32_t> ids;        // kRejoin
  uint32_t id = 0;                  // kAccept (yours), kPlayerRemoved, kCreatedPlayer, kDestroyPlayer
  uint32_t flags = 0;               // kAccept
  uint32_t maxPlayers = 0;          // kAccept
  NetInstance instance{};           // kAccept
  std::vector<WirePlayer> players;  // kAccept; kPlayerAdded holds one
  RefuseReason reason = RefuseReason::kUnknown;  // kRefuse
  uint32_t token = 0;                            // kCreatePlayer, kCreatedPlayer
  uint32_t from = 0, to = 0;                     // kData
  std::vector<uint8_t> payload;                  // kData
};

// The frame's bytes. A name longer than kNetMaxName is cut.
std::vector<uint8_t> EncodeFrame(const Frame& frame);
// The frame in `bytes`, or nothing when they are not one whole, well-formed frame (unknown kind,
// short, a count or length beyond the bytes, bytes left over, more than kNetMaxFrame).
std::optional<Frame> DecodeFrame(std::span<const uint8_t> bytes);

// The enumeration: a request datagram, and the reply a host sends back to its source.
struct EnumerationReply {
  NetInstance instance{};
  uint16_t sessionPort = 0;
  uint16_t players = 0;
  uint16_t maxPlayers = 0;
  std::string name;
};
std::vector<uint8_t> EncodeEnumerationRequest();
bool IsEnumerationRequest(std::span<const uint8_t> bytes);
std::vector<uint8_t> EncodeEnumerationReply(const EnumerationReply& reply);
std::optional<EnumerationReply> DecodeEnumerationReply(std::span<const uint8_t> bytes);

}  // namespace qm::platform
