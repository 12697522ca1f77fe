// Network sessions of our own protocol (io/net_protocol.md) over ENet: finding the sessions that
// answer at an address or on every interface, creating one (this process becomes its host) or
// joining one, the players of the session with host-given ids (the creator's is 1), reliable and
// unreliable messages to one player or to all, and one ordered queue of what arrived: player
// messages and the four session events (player created, player destroyed, session lost, now
// hosting).
//
// A session object runs a service thread of its own while a session is open: it keeps the
// connections alive, answers enumeration requests (as host) and fills the queue, so a program that
// is busy for a while still holds its session. Everything else is called from one thread.
// Receive never blocks; Enumerate and Join wait at most their timeouts.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/net_wire.h"

namespace qm::platform {

// The UDP port hosts listen on for enumeration requests.
inline constexpr uint16_t kNetEnumerationPort = 48624;

struct NetTimeouts {
  int enumerateMs = 1000;  // how long an enumeration collects replies
  int joinMs = 5000;       // how long a join waits for the host's answer
  int peerLostMs = 3000;   // silence after which a connection counts as lost
  uint16_t enumerationPort = kNetEnumerationPort;
};

struct NetSessionListing {
  NetInstance instance{};
  std::string name;
  int32_t players = 0;
  int32_t maxPlayers = 0;
  uint32_t hostAddress = 0;  // IPv4, network order
  uint16_t port = 0;         // the host's session port
};

struct NetSessionSettings {
  std::string name;
  int32_t maxPlayers = 0;
  bool migrateHost = false;   // the lowest remaining id takes over when the host leaves
  bool clientServer = false;  // members see and reach the host's players only
  bool joinDisabled = false;  // the session refuses new members
};

struct NetPlayer {
  uint32_t id = 0;
  std::string name;
  bool local = false;  // created by this process
};

enum class NetEventKind : uint8_t { kMessage, kPlayerCreated, kPlayerDestroyed, kSessionLost, kNowHosting };

struct NetEvent {
  NetEventKind kind = NetEventKind::kMessage;
  uint32_t from = 0, to = 0;  // kMessage: the sending and the receiving (local) player
  uint32_t player = 0;        // kPlayerCreated, kPlayerDestroyed
  std::vector<uint8_t> data;  // kMessage
};

enum class NetOutcome {
  kDone,
  kTimedOut,       // nothing answered within the timeout
  kNoSession,      // no session at that address, or it is gone
  kFull,           // the session has its maximum of players
  kClosed,         // the session takes no new members
  kNotInSession,   // no session is open
  kUnknownPlayer,  // no such player, or not one of this process's
  kTooLarge,       // a message beyond kNetMaxPayload
  kFailed,         // the library or a socket failed
};

class NetSession {
 public:
  // A session object with no session open; null with the reason when ENet cannot be loaded.
  static std::unique_ptr<NetSession> Open(const NetTimeouts& timeouts, std::string* why);
  ~NetSession();
  NetSession(const NetSession&) = delete;
  NetSession& operator=(const NetSession&) = delete;

  // Appends the sessions that answer a request sent to `address` (an IPv4 address or a host
  // name), or for "" to the broadcast address of every interface that is up (127.255.255.255
  // too). Each session once. False when the address does not resolve or no socket could be made.
  bool Enumerate(const std::string& address, std::vector<NetSessionListing>& found);

  // Opens a session hosted by this process, with its first player (id 1).
  NetOutcome Create(const NetSessionSettings& settings, const std::string& playerName, uint32_t& player);
  // Joins the listed session with a new player.
  NetOutcome Join(const NetSessionListing& session, const std::string& playerName, uint32_t& player);
  // Another player of this process in the open session.
  NetOutcome CreatePlayer(const std::string& name, uint32_t& player);
  // Removes one of this process's players (never the host's first player).
  NetOutcome DestroyPlayer(uint32_t player);
  // The players this process can see, by id.
  std::vector<NetPlayer> Players() const;
  // Sends `data` from a local player to a player or, for `to` 0, every other player it can see.
  NetOutcome Send(uint32_t from, uint32_t to, std::span<const uint8_t> data, bool reliable);
  // Takes the oldest event; false at once when there is none.
  bool Receive(NetEvent& event);
  // Leaves the session (its players are destroyed for the others); nothing when none is open.
  void Close();
  bool InSession() const;
  bool Hosting() const;

  // For tests: leaves without a word to the others, as a process that vanished would.
  void Vanish();
  // For tests: sends raw bytes to the session's host as one reliable packet, as a hostile member could.
  void SendRawToHost(std::span<const uint8_t> bytes);

  struct State;

 private:
  explicit NetSession(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// A UDP port that no socket of this machine holds now (tests choose their enumeration port so).
uint16_t FindFreeUdpPort();

// The IPv4 address (network order) of a numeric address or host name; false when none.
bool ResolveNetAddress(const std::string& address, uint32_t& resolved);

}  // namespace qm::platform
