// The net system over our session layer.
#include "io/net_system.h"

#include <cstdio>

#include "runtime/runtime_errors.h"

namespace qm {

// Null until a multiplayer command makes the net system; NetDestruct resets it.
std::unique_ptr<NetSystem> NetSystemPointer;
int32_t NetSessionState = kNetNoSession;
NetEventsRecord NetEvents;

namespace {

// A 4-byte type followed by a 4-byte payload size, as BuildNetMessage writes them.
constexpr size_t kNetMessageHeader = 8;

// Only TCP/IP connects here; the other connections are listed after it and fail to connect.
constexpr const char* kConnectionNames[] = {"TCP/IP", "IPX", "Modem", "Serial"};

std::string SessionText(const platform::NetSessionListing& listing) {
  char counts[32];
  // " (3/8)" for 3 of 8 players; the text is cut at 255 characters, so a long name also loses its
  // counts.
  std::snprintf(counts, sizeof counts, " (%d/%d)", listing.players, listing.maxPlayers);
  std::string text = listing.name + counts;
  if (text.size() > kNetTextLimit) text.resize(kNetTextLimit);
  return text;
}

// The caller makes sure 4 bytes are readable.
uint32_t LittleEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

platform::NetTimeouts& NetTimeoutsInUse() {
  // One function-local instance is shared by every session opened later, so a change made before a
  // session opens reaches that session.
  static platform::NetTimeouts timeouts;
  return timeouts;
}

NetSystem::NetSystem() {
  std::string why;
  // The opened session is only tested, never kept; play_ stays null until SetNetConnection, and on
  // failure the connection table stays empty, so every later SetNetConnection is refused.
  if (!platform::NetSession::Open(NetTimeoutsInUse(), &why)) {
    InternalErrorCode = kNetErrorNotCreated;
    return;
  }
  // connections.empty() is true only for the first name, so only "TCP/IP" gets connects set.
  for (const char* name : kConnectionNames) connections.push_back({name, connections.empty()});
  NetSessionState = kNetNoSession;
  NetEvents = {};
}

NetSystem::~NetSystem() { FreeNetGame(); }

// Each connection gets a session object of its own, so a second SET NET CONNECTION in a run works
// as the first did.
bool NetSystem::SetNetConnection(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= connections.size()) return false;
  // Refused before FreeNetGame, so choosing a connection that cannot connect leaves a running game
  // as it was.
  if (!connections[static_cast<size_t>(index)].connects) return false;
  FreeNetGame();
  NetSessionState = kNetNoSession;
  // A null result returns false with play_ null and selectedConnection unchanged.
  play_ = platform::NetSession::Open(NetTimeoutsInUse(), nullptr);
  if (play_ == nullptr) return false;
  selectedConnection = index;
  return true;
}

bool NetSystem::SetNetConnectionAddress(const std::string& address) {
  uint32_t resolved = 0;
  if (play_ == nullptr || (!address.empty() && !platform::ResolveNetAddress(address, resolved))) {
    InternalErrorCode = kNetErrorAddress;
    return false;
  }
  // Stored before enumerating, so the join's later enumeration asks the same address; the table is
  // cleared so it holds only this address's answers.
  address_ = address;
  sessions.clear();
  if (!Enumerate(sessions)) {
    InternalErrorCode = kNetErrorEnumeration;
    return false;
  }
  return true;
}

bool NetSystem::Enumerate(std::vector<NetSessionEntry>& into) {
  if (play_ == nullptr) return false;
  std::vector<platform::NetSessionListing> found;
  if (!play_->Enumerate(address_, found)) return false;
  for (platform::NetSessionListing& listing : found) {
    // The limit counts the entries already in `into`, so appending to a full table adds nothing
    // and still returns true.
    if (into.size() >= kNetMaxSessions) break;
    NetSessionEntry entry;
    // The text is built before `listing` is moved out, since SessionText reads it.
    entry.text = SessionText(listing);
    entry.listing = std::move(listing);
    into.push_back(std::move(entry));
  }
  return true;
}

int32_t NetSystem::ListNetSessions() {
  sessions.clear();
  // Sessions were cleared first, so a failed enumeration returns 0.
  if (!Enumerate(sessions)) InternalErrorCode = kNetErrorEnumeration;
  return static_cast<int32_t>(sessions.size());
}

bool NetSystem::CreateNetGame(const std::string& sessionName, const std::string& playerName,
                              int32_t maxPlayers, uint32_t sessionFlags) {
  if (play_ == nullptr) {
    InternalErrorCode = kNetErrorCreatePlayerOnCreate;
    return false;
  }
  platform::NetSessionSettings settings;
  settings.name = sessionName;
  settings.maxPlayers = maxPlayers;
  // A mode of 0x1004 sets both migrateHost and clientServer.
  settings.migrateHost = (sessionFlags & kNetSessionMigrateHost) != 0;
  settings.clientServer = (sessionFlags & kNetSessionClientServer) != 0;
  uint32_t player = 0;
  if (play_->Create(settings, playerName, player) != platform::NetOutcome::kDone) {
    InternalErrorCode = kNetErrorCreatePlayerOnCreate;
    return false;
  }
  // localPlayer is the sender NetSend passes on every message.
  localPlayer = player;
  return true;
}

// The join's own enumeration appends to the table, and the session index counts in the whole table.
int32_t NetSystem::JoinNetGame(const std::string& playerName) {
  // Enumerate fails when play_ is null, so the Join below never runs on a null session. Because it
  // appends, 3 earlier entries plus 3 found now give 6, and index 3 names the first fresh one.
  if (!Enumerate(sessions)) {
    InternalErrorCode = kNetErrorJoinEnumeration;
    return 0;
  }
  if (sessionIndex < 0 || static_cast<size_t>(sessionIndex) >= sessions.size()) {
    InternalErrorCode = kNetErrorNoSessions;
    return 0;
  }
  uint32_t player = 0;
  switch (play_->Join(sessions[static_cast<size_t>(sessionIndex)].listing, playerName, player)) {
    case platform::NetOutcome::kDone:
      localPlayer = player;
      return 1;
    case platform::NetOutcome::kFull:
      InternalErrorCode = kNetErrorCantCreatePlayer;
      // kFull is the only outcome that returns 3.
      return 3;
    case platform::NetOutcome::kClosed:
      InternalErrorCode = kNetErrorNoNewPlayers;
      return 0;
    case platform::NetOutcome::kTimedOut:
      InternalErrorCode = kNetErrorTimeout;
      return 0;
    case platform::NetOutcome::kNoSession:
      InternalErrorCode = kNetErrorNoSessions;
      return 0;
    default:
      InternalErrorCode = kNetErrorJoinOther;
      return 0;
  }
}

void NetSystem::FreeNetGame() {
  players.clear();
  // The session is closed but play_ is kept, so HasPlay stays true; NetSessionState is left to the
  // callers.
  if (play_ != nullptr) play_->Close();
  localPlayer = 0;
}

uint32_t NetSystem::CreateNetPlayer(const std::string& name) {
  uint32_t player = 0;
  if (play_ == nullptr || play_->CreatePlayer(name, player) != platform::NetOutcome::kDone) {
    InternalErrorCode = kNetErrorCreatePlayer;
    return 0;
  }
  return player;
}

// The host's own player (id 1) is refused without asking the session.
bool NetSystem::FreeNetPlayer(uint32_t id) {
  // No error code is recorded for this refusal.
  if (id == 1) return false;
  if (play_ == nullptr || play_->DestroyPlayer(id) != platform::NetOutcome::kDone) {
    InternalErrorCode = kNetErrorDestroyPlayer;
    return false;
  }
  return true;
}

int32_t NetSystem::ListNetPlayers() {
  players.clear();
  if (play_ == nullptr) {
    InternalErrorCode = kNetErrorCreatePlayer;
    return 0;
  }
  for (const platform::NetPlayer& player : play_->Players()) {
    if (players.size() >= kNetMaxListedPlayers) break;
    players.push_back({player.id, player.name});
  }
  return static_cast<int32_t>(players.size());
}

void NetSystem::NetSend(uint32_t receiver, std::span<const uint8_t> message, bool guaranteed) {
  // Without a session the message is dropped silently.
  if (play_ != nullptr) play_->Send(localPlayer, receiver, message, guaranteed);
}

// A message shorter than its header, or whose size field is not what arrived after the header, is
// dropped: its payload is never read from the header's word alone.
bool NetSystem::WellFormed(std::span<const uint8_t> message) {
  // The size check short-circuits, so bytes 4 to 7 are never read from a message under 8 bytes. A
  // 12-byte message with size field 4 passes; with 5 it is dropped.
  return message.size() >= kNetMessageHeader &&
         LittleEndian32(message.data() + 4) == message.size() - kNetMessageHeader;
}

void NetSystem::QueueNetMessage(std::vector<uint8_t> message, uint32_t sender, uint32_t receiver) {
  if (!WellFormed(message)) return;
  queue.push_back({std::move(message), sender, receiver});
}

void NetSystem::HandleNetSystemMessage(const platform::NetEvent& event) {
  switch (event.kind) {
    case platform::NetEventKind::kPlayerCreated:
      NetEvents.createdId = event.player;
      break;
    case platform::NetEventKind::kPlayerDestroyed:
      NetEvents.destroyedId = event.player;
      break;
    case platform::NetEventKind::kSessionLost:
      NetEvents.sessionLost = 1;
      NetSessionState = kNetNoSession;
      break;
    case platform::NetEventKind::kNowHosting:
      NetEvents.nowHosting = 1;
      break;
    case platform::NetEventKind::kMessage:
      // Player messages are queued by ReceiveNetMessages and never reach here; returning skips
      // setting stopReceiving.
      return;
  }
  // Every session event stops the receive loop, so each event's flag is seen by the program before
  // a later event can overwrite it.
  NetEvents.stopReceiving = 1;
}

int32_t NetSystem::ReceiveNetMessages() {
  // Cleared on each call, so the flag reports only this pass.
  NetEvents.stopReceiving = 0;
  if (play_ == nullptr) return 0;
  platform::NetEvent event;
  while (play_->Receive(event)) {
    if (event.kind == platform::NetEventKind::kMessage) {
      QueueNetMessage(std::move(event.data), event.from, event.to);
    } else {
      HandleNetSystemMessage(event);
      // Messages already taken from the session stay queued; the rest wait in the session until
      // the next call.
      if (NetEvents.stopReceiving != 0) return 1;
    }
  }
  return 0;
}

bool NetSystem::GetNetMessage(NetQueuedMessage& taken) {
  // The session is drained into the queue first, then the oldest queued message is taken.
  ReceiveNetMessages();
  if (queue.empty()) return false;
  taken = std::move(queue.front());
  queue.pop_front();
  return true;
}

void NetDestruct() {
  // The destructor runs FreeNetGame, closing the session and dropping the queue with the object.
  NetSystemPointer.reset();
  NetSessionState = kNetNoSession;
  NetEvents = {};
}

}  // namespace qm
