// The net system: the one object through which the multiplayer commands reach network sessions.
// It lists the connections, sets one up with an address, lists the sessions that answer, creates
// or joins one, creates and frees players, sends messages and takes received ones into a queue,
// and turns the session's events into flags the program asks for. Made by the first multiplayer
// command that needs it, destroyed (NetDestruct) at the start and end of every run. Everything
// runs on the interpreter's thread; received traffic is fetched only when a command asks.
//
// Failures are recorded in InternalErrorCode (18501-18549); the commands raise their own warnings.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/net_session.h"

namespace qm {

inline constexpr size_t kNetMaxConnections = 64;
inline constexpr size_t kNetMaxSessions = 256;
inline constexpr size_t kNetMaxListedPlayers = 256;
inline constexpr size_t kNetTextLimit = 255;

// Session flags as CREATE NET GAME's mode gives them.
inline constexpr uint32_t kNetSessionMigrateHost = 0x4;
inline constexpr uint32_t kNetSessionClientServer = 0x1000;

// InternalErrorCode values.
inline constexpr int32_t kNetErrorNotCreated = 18501;
inline constexpr int32_t kNetErrorCreatePlayerOnCreate = 18504;
inline constexpr int32_t kNetErrorJoinEnumeration = 18512;
inline constexpr int32_t kNetErrorAddress = 18521;
inline constexpr int32_t kNetErrorEnumeration = 18522;
inline constexpr int32_t kNetErrorCreatePlayer = 18523;
inline constexpr int32_t kNetErrorDestroyPlayer = 18524;
inline constexpr int32_t kNetErrorNoNewPlayers = 18542;
inline constexpr int32_t kNetErrorNoSessions = 18543;
inline constexpr int32_t kNetErrorTimeout = 18545;
inline constexpr int32_t kNetErrorCantCreatePlayer = 18548;
inline constexpr int32_t kNetErrorJoinOther = 18549;

struct NetConnectionEntry {
  std::string name;
  bool connects = false;
};

struct NetSessionEntry {
  platform::NetSessionListing listing;
  std::string text;  // "name (players/maximum)"
};

struct NetPlayerEntry {
  uint32_t id = 0;
  std::string name;
};

// A received player message: the whole NetMessage (type, size, payload) and its players.
struct NetQueuedMessage {
  std::vector<uint8_t> message;
  uint32_t sender = 0;
  uint32_t receiver = 0;
};

// 0 no session, 1 this program created it, 2 it joined one.
inline constexpr int32_t kNetNoSession = 0;
inline constexpr int32_t kNetCreatedSession = 1;
inline constexpr int32_t kNetJoinedSession = 2;

struct NetEventsRecord {
  uint8_t sessionLost = 0;
  uint32_t createdId = 0;
  uint32_t destroyedId = 0;
  uint8_t nowHosting = 0;
  uint8_t stopReceiving = 0;
};

class NetSystem {
 public:
  // NetConstruct: the connection table; InternalErrorCode 18501 when the network library is missing.
  NetSystem();
  ~NetSystem();

  bool SetNetConnection(int32_t index);
  bool SetNetConnectionAddress(const std::string& address);
  // Lists the sessions at the connection's address afresh; the count.
  int32_t ListNetSessions();
  void SetNetSessionIndex(int32_t index) { sessionIndex = index; }
  bool CreateNetGame(const std::string& sessionName, const std::string& playerName, int32_t maxPlayers,
                     uint32_t sessionFlags);
  // 1 joined, 2 player not created, 3 the session refused the player, 0 any other failure.
  int32_t JoinNetGame(const std::string& playerName);
  void FreeNetGame();
  uint32_t CreateNetPlayer(const std::string& name);
  bool FreeNetPlayer(uint32_t id);
  int32_t ListNetPlayers();
  void NetSend(uint32_t receiver, std::span<const uint8_t> message, bool guaranteed);
  // The receive loop: player messages into the queue until the session has nothing more or one
  // session event was taken (1).
  int32_t ReceiveNetMessages();
  bool GetNetMessage(NetQueuedMessage& taken);
  void PollNetMessages() { ReceiveNetMessages(); }

  // Whether a received message may be queued: at least its 8-byte header, and a size field equal to
  // the bytes that came after it.
  static bool WellFormed(std::span<const uint8_t> message);

  bool HasPlay() const { return play_ != nullptr; }

  uint32_t localPlayer = 0;
  int32_t sessionIndex = 0;
  std::vector<NetConnectionEntry> connections;
  int32_t selectedConnection = -1;
  std::vector<NetSessionEntry> sessions;
  std::vector<NetPlayerEntry> players;
  std::deque<NetQueuedMessage> queue;

 private:
  bool Enumerate(std::vector<NetSessionEntry>& into);
  void QueueNetMessage(std::vector<uint8_t> message, uint32_t sender, uint32_t receiver);
  void HandleNetSystemMessage(const platform::NetEvent& event);

  std::unique_ptr<platform::NetSession> play_;
  std::string address_;
};

extern std::unique_ptr<NetSystem> NetSystemPointer;
extern int32_t NetSessionState;
extern NetEventsRecord NetEvents;

// Destroys the net system (its session left, its queue emptied), state 0, events 0.
void NetDestruct();
// The timeouts new sessions use (tests shorten them).
platform::NetTimeouts& NetTimeoutsInUse();

}  // namespace qm
