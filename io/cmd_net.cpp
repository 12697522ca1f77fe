// The multiplayer commands: connections, sessions, players, sending and reading messages, and the
// session's events. Every handler checks number ranges first (errors), then the session (W8513),
// then the player (W8514), and skips all its operands on every path.
#include <bit>
#include <cstdint>
#include <string>

#include "io/io_commands.h"
#include "io/net_message.h"
#include "io/net_system.h"
#include "resources/command_ids.h"
#include "runtime/checklist.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

// Warnings are raised when the net system or the session state refuses a step; errors are raised
// for operand values out of range and for empty names.
constexpr RuntimeErrorCode kWarningNetConnection = 8501;
constexpr RuntimeErrorCode kWarningNetAddress = 8502;
constexpr RuntimeErrorCode kWarningNetCreate = 8504;
constexpr RuntimeErrorCode kWarningNetJoin = 8505;
constexpr RuntimeErrorCode kErrorNetMaxPlayers = 8507;
constexpr RuntimeErrorCode kErrorNetPlayerName = 8508;
constexpr RuntimeErrorCode kErrorNetSessionName = 8509;
constexpr RuntimeErrorCode kErrorNetConnectionNumber = 8510;
constexpr RuntimeErrorCode kErrorNetSessionNumber = 8511;
constexpr RuntimeErrorCode kErrorNetPlayerNumber = 8512;
constexpr RuntimeErrorCode kWarningNetSessionOpen = 8515;
constexpr RuntimeErrorCode kWarningNetPlayerNotCreated = 8516;
constexpr RuntimeErrorCode kWarningNetPlayerNotFreed = 8517;
constexpr RuntimeErrorCode kWarningNetRefused = 8518;

// Makes the net system without choosing a connection or address, and leaves an existing one
// untouched; the listing and connection commands use it where EnsureNetObject would pick
// connection 0 on its own.
void ConstructWhenAbsent() {
  if (NetSystemPointer == nullptr) NetSystemPointer = std::make_unique<NetSystem>();
}

// The net system, made with the first connection and the empty address when absent (its index out
// then 0: the first session found). False with W8501 or W8502 raised when that fails.
bool EnsureNetObject(int32_t* sessionIndex = nullptr) {
  // An existing net system returns at once and leaves sessionIndex as the caller set it.
  if (NetSystemPointer != nullptr) return true;
  ConstructWhenAbsent();
  if (!NetSystemPointer->SetNetConnection(0)) {
    RaiseRuntimeWarning(kWarningNetConnection);
    return false;
  }
  if (!NetSystemPointer->SetNetConnectionAddress("")) {
    RaiseRuntimeWarning(kWarningNetAddress);
    return false;
  }
  NetSystemPointer->SetNetSessionIndex(1);
  if (sessionIndex != nullptr) *sessionIndex = 0;
  return true;
}

// ---- sessions ----

void CreateNetGame(const std::string& sessionName, const std::string& playerName, int32_t maxPlayers,
                   uint32_t flags) {
  if (NetSessionState != kNetNoSession) return RaiseRuntimeWarning(kWarningNetSessionOpen);
  if (!EnsureNetObject()) return RaiseRuntimeWarning(kWarningNetCreate);
  // The name and player-count checks come after the net system is made, so a bad operand can still
  // leave a new net system behind.
  if (sessionName.empty()) return RaiseRuntimeError(kErrorNetSessionName);
  if (playerName.empty()) return RaiseRuntimeError(kErrorNetPlayerName);
  // Between 2 and 255 players are allowed; for example, 1 or 256 raises E8507.
  if (maxPlayers < 2 || maxPlayers > 255) return RaiseRuntimeError(kErrorNetMaxPlayers);
  if (!NetSystemPointer->CreateNetGame(sessionName, playerName, maxPlayers, flags))
    return RaiseRuntimeWarning(kWarningNetCreate);
  // Player numbers start afresh for each created session, and the state becomes created only after
  // the net system accepted the game.
  ClearNetPlayerIds();
  NetSessionState = kNetCreatedSession;
}

Pc CmdCreateNetGameSSL(Pc at) {
  Operands in(at);
  // Each operand is read in its own statement because C++ leaves the order of function arguments
  // unspecified, and the operands must be taken in the order they are stored.
  const std::string session = CellText(in.String());
  const std::string player = CellText(in.String());
  const int32_t maxPlayers = in.Int();
  // The three-operand form always asks for host migration.
  CreateNetGame(session, player, maxPlayers, kNetSessionMigrateHost);
  return in.Next();
}

Pc CmdCreateNetGameSSLL(Pc at) {
  Operands in(at);
  const std::string session = CellText(in.String());
  const std::string player = CellText(in.String());
  const int32_t maxPlayers = in.Int();
  const int32_t mode = in.Int();
  // Mode 1 asks for host migration and mode 2 for client-server; any other mode, such as 0 or 3,
  // passes no flags.
  const uint32_t flags = mode == 1 ? kNetSessionMigrateHost : mode == 2 ? kNetSessionClientServer : 0;
  CreateNetGame(session, player, maxPlayers, flags);
  return in.Next();
}

void JoinNetGame(int32_t number, const std::string& playerName) {
  if (NetSessionState != kNetNoSession) return RaiseRuntimeWarning(kWarningNetSessionOpen);
  // Session numbers are 1-based, so number 1 is index 0. When the net system is made here,
  // EnsureNetObject overwrites this with 0, and the first session found is joined whatever number
  // was given.
  int32_t index = number - 1;
  if (!EnsureNetObject(&index)) return RaiseRuntimeWarning(kWarningNetJoin);
  // Accepts numbers 1 through 256, which are indexes 0 through 255.
  if (index < 0 || index > 255) return RaiseRuntimeError(kErrorNetSessionNumber);
  if (playerName.empty()) return RaiseRuntimeError(kErrorNetPlayerName);
  NetSystemPointer->SetNetSessionIndex(index);
  // The net system answers 1 for joined, 2 when no player could be created and 3 when refused; any
  // other answer is a join failure. Only answer 1 changes the session state.
  switch (NetSystemPointer->JoinNetGame(playerName)) {
    case 1:
      ClearNetPlayerIds();
      NetSessionState = kNetJoinedSession;
      return;
    case 2:
      return RaiseRuntimeWarning(kWarningNetPlayerNotCreated);
    case 3:
      return RaiseRuntimeWarning(kWarningNetRefused);
    default:
      return RaiseRuntimeWarning(kWarningNetJoin);
  }
}

Pc CmdJoinNetGame(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  JoinNetGame(number, CellText(in.String()));
  return in.Next();
}

Pc CmdFreeNetGame(Pc at) {
  // The state is cleared before the net system is asked to free the game, so this also resets
  // everything when no net system exists. The command has no operands, hence at + 1.
  NetSessionState = kNetNoSession;
  ClearNetPlayerIds();
  FreeNetMessagePayload();
  if (NetSystemPointer != nullptr) NetSystemPointer->FreeNetGame();
  return at + 1;
}

// ---- connections and checklists ----

Pc CmdPerformChecklistForNetConnections(Pc at) {
  ConstructWhenAbsent();
  ChecklistBegin(false, true);
  // Checklist entries follow the order of the net system's connections.
  for (const NetConnectionEntry& connection : NetSystemPointer->connections) ChecklistAppend(connection.name);
  ChecklistEnd(true);
  return at + 1;
}

void SetNetConnection(int32_t number, const std::string& address) {
  // Accepts numbers 1 through kNetMaxConnections; number 1 selects index 0.
  if (number < 1 || number > static_cast<int32_t>(kNetMaxConnections))
    return RaiseRuntimeError(kErrorNetConnectionNumber);
  ConstructWhenAbsent();
  if (!NetSystemPointer->SetNetConnection(number - 1)) return RaiseRuntimeWarning(kWarningNetConnection);
  // The player numbers are cleared once the connection is set, so a later address failure still
  // leaves the new connection and the emptied numbering.
  ClearNetPlayerIds();
  if (!NetSystemPointer->SetNetConnectionAddress(address)) return RaiseRuntimeWarning(kWarningNetAddress);
}

Pc CmdSetNetConnectionL(Pc at) {
  Operands in(at);
  // The form without an address passes the empty text.
  SetNetConnection(in.Int(), "");
  return in.Next();
}

Pc CmdSetNetConnectionLS(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  SetNetConnection(number, CellText(in.String()));
  return in.Next();
}

Pc CmdPerformChecklistForNetSessions(Pc at) {
  ConstructWhenAbsent();
  // The session list is refreshed before the checklist is read from it.
  NetSystemPointer->ListNetSessions();
  ChecklistBegin(false, true);
  for (const NetSessionEntry& session : NetSystemPointer->sessions) ChecklistAppend(session.text);
  ChecklistEnd(true);
  return at + 1;
}

Pc CmdPerformChecklistForNetPlayers(Pc at) {
  // The checklist is reset before the session check, so without a session the result is an empty
  // checklist.
  ResetChecklist();
  ChecklistBegin(true, true);
  if (!SessionOpen()) {
    ChecklistEnd(true);
    return at + 1;
  }
  NetSystemPointer->ListNetPlayers();
  // Indexed by player number from 1 to kNetPlayerNumbers; index 0 is unused.
  std::array<bool, kNetPlayerNumbers + 1> reported{};
  int32_t taken = 0;
  for (const NetPlayerEntry& player : NetSystemPointer->players) {
    // At most kNetPlayerNumbers players are looked at, and unnamed ones count toward that limit.
    if (taken++ >= kNetPlayerNumbers) break;
    if (player.name.empty()) continue;
    ChecklistEntry* entry = ChecklistAppend(player.name);
    const int32_t number = NetPlayerNumberFromId(player.id);
    // A number is marked as reported even when no checklist entry was returned, so that player
    // keeps its id in the clean-up below.
    if (number > 0) reported[static_cast<size_t>(number)] = true;
    if (entry == nullptr) continue;
    // a holds the player number, b the raw id, c is 1 for the local player and d is 1 for id 1.
    entry->a = number;
    entry->b = static_cast<int32_t>(player.id);
    entry->c = player.id == NetSystemPointer->localPlayer ? 1 : 0;
    entry->d = player.id == 1 ? 1 : 0;
  }
  // Any number no listed player reported is freed; for example, players reported as 1 and 3 leave
  // slot 2 at 0.
  for (int32_t number = 1; number <= kNetPlayerNumbers; ++number)
    if (!reported[static_cast<size_t>(number)]) NetPlayerIds[static_cast<size_t>(number)] = 0;
  ChecklistEnd(true);
  return at + 1;
}

// ---- players ----

int32_t CreateNetPlayer(const std::string& name) {
  if (!SessionOpen()) {
    RaiseRuntimeWarning(kWarningNetNoSession);
    return 0;
  }
  const uint32_t id = NetSystemPointer->CreateNetPlayer(name);
  if (id == 0) {
    RaiseRuntimeWarning(kWarningNetPlayerNotCreated);
    return 0;
  }
  return NetPlayerNumberFromId(id);
}

Pc CmdCreateNetPlayerS(Pc at) {
  Operands in(at);
  // This form drops the number.
  CreateNetPlayer(CellText(in.String()));
  return in.Next();
}

Pc CmdCreateNetPlayerLS(Pc at) {
  Operands in(at);
  // The result reference is taken before the name operand and written after the call.
  int32_t& result = in.Int();
  result = CreateNetPlayer(CellText(in.String()));
  return in.Next();
}

Pc CmdFreeNetPlayer(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  // The checks run in this order: session, number range, a player in that slot, then the free
  // itself. The slot is emptied only when the free succeeds.
  if (!SessionOpen()) {
    RaiseRuntimeWarning(kWarningNetNoSession);
  } else if (number < 1 || number > kNetPlayerNumbers) {
    RaiseRuntimeError(kErrorNetPlayerNumber);
  } else if (NetPlayerIds[static_cast<size_t>(number)] == 0) {
    RaiseRuntimeWarning(kWarningNetNoPlayer);
  } else if (!NetSystemPointer->FreeNetPlayer(NetPlayerIds[static_cast<size_t>(number)])) {
    RaiseRuntimeWarning(kWarningNetPlayerNotFreed);
  } else {
    NetPlayerIds[static_cast<size_t>(number)] = 0;
  }
  return in.Next();
}

// ---- sending ----

Pc CmdSendNetMessageInteger(Pc at) {
  Operands in(at);
  const int32_t player = in.Int();
  const uint32_t value = static_cast<uint32_t>(in.Int());
  // Low byte first; for example, 0x01020304 goes out as 04 03 02 01, and -1 as FF FF FF FF.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  BuildAndSendNetMessage(kNetInteger, player, bytes, false);
  return in.Next();
}

Pc CmdSendNetMessageFloat(Pc at) {
  Operands in(at);
  const int32_t player = in.Int();
  // The float's bit pattern goes out in the same little-endian order; for example, 1.0 is
  // 0x3F800000 and is sent as 00 00 80 3F.
  const uint32_t value = std::bit_cast<uint32_t>(in.Float());
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  BuildAndSendNetMessage(kNetFloat, player, bytes, false);
  return in.Next();
}

// A text travels with its terminating zero, so the empty text is a payload of one byte.
Pc CmdSendNetMessageString(Pc at) {
  Operands in(at);
  const int32_t player = in.Int();
  const std::string text = CellText(in.String());
  // c_str guarantees the zero after the text, so size + 1 bytes include it.
  BuildAndSendNetMessage(kNetText, player, {reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1},
                         false);
  return in.Next();
}

// ---- receiving ----

Pc CmdGetNetMessage(Pc at) {
  // Without a session the current message is left exactly as it was.
  if (!SessionOpen()) {
    RaiseRuntimeWarning(kWarningNetNoSession);
    return at + 1;
  }
  NetQueuedMessage message;
  if (!NetSystemPointer->GetNetMessage(message)) {
    // With an empty queue only exists and type are cleared; sender, receiver and payload keep
    // their old values.
    NetCurrentMessage.exists = 0;
    NetCurrentMessage.type = 0;
    return at + 1;
  }
  TakeNetMessage(message);
  return at + 1;
}

// One handler serves every integer query: the result operand is bound first, then written with
// kAnswer's value.
template <int32_t (*kAnswer)()>
Pc CmdNetQuery(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  result = kAnswer();
  return in.Next();
}

// Only the exists flag depends on an open session; type, sender and receiver are answered from the
// current message as it stands.
int32_t MessageExists() { return SessionOpen() ? NetCurrentMessage.exists : 0; }
int32_t MessageType() { return NetCurrentMessage.type; }
int32_t MessagePlayerFrom() { return NetPlayerNumberFromId(NetCurrentMessage.sender); }
int32_t MessagePlayerTo() { return NetPlayerNumberFromId(NetCurrentMessage.receiver); }
int32_t GameExists() { return NetSessionState != kNetNoSession ? 1 : 0; }

// Without a net system nothing is polled, and the event queries return whatever NetEvents still
// holds.
void PollWhenPresent() {
  if (NetSystemPointer != nullptr) NetSystemPointer->PollNetMessages();
}
// Each event query reads its event and clears it, so the event is reported once; a second call
// returns 0 until a poll sets it again.
int32_t GameLost() {
  PollWhenPresent();
  const int32_t lost = NetEvents.sessionLost;
  NetEvents.sessionLost = 0;
  return lost;
}
int32_t PlayerCreated() {
  PollWhenPresent();
  const uint32_t id = NetEvents.createdId;
  NetEvents.createdId = 0;
  // An id of 0 means no event and gives 0 rather than a number lookup.
  return id != 0 ? NetPlayerNumberFromId(id) : 0;
}
int32_t PlayerDestroyed() {
  PollWhenPresent();
  const uint32_t id = NetEvents.destroyedId;
  NetEvents.destroyedId = 0;
  return id != 0 ? NetPlayerNumberFromId(id) : 0;
}
int32_t NowHosting() {
  PollWhenPresent();
  const int32_t hosting = NetEvents.nowHosting;
  NetEvents.nowHosting = 0;
  return hosting;
}

Pc CmdNetMessageFloat(Pc at) {
  Operands in(at);
  in.Float() = NetMessageFloat();
  return in.Next();
}

Pc CmdNetMessageString(Pc at) {
  Operands in(at);
  ValueCell& result = in.String();
  // Without a session the string result is the empty text.
  StoreStringResult(result, SessionOpen() ? NetMessageText() : std::string());
  return in.Next();
}

// Each command id is paired with its handler; the query ids share CmdNetQuery with different
// answer functions.
constexpr CommandRegistration kNetCommands[] = {
    {kCmdCreateNetGameSSL, CmdCreateNetGameSSL},
    {kCmdCreateNetGameSSLL, CmdCreateNetGameSSLL},
    {kCmdJoinNetGame, CmdJoinNetGame},
    {kCmdFreeNetGame, CmdFreeNetGame},
    {kCmdPerformChecklistForNetConnections, CmdPerformChecklistForNetConnections},
    {kCmdSetNetConnectionL, CmdSetNetConnectionL},
    {kCmdSetNetConnectionLS, CmdSetNetConnectionLS},
    {kCmdPerformChecklistForNetSessions, CmdPerformChecklistForNetSessions},
    {kCmdPerformChecklistForNetPlayers, CmdPerformChecklistForNetPlayers},
    {kCmdCreateNetPlayerS, CmdCreateNetPlayerS},
    {kCmdCreateNetPlayerLS, CmdCreateNetPlayerLS},
    {kCmdFreeNetPlayer, CmdFreeNetPlayer},
    {kCmdSendNetMessageInteger, CmdSendNetMessageInteger},
    {kCmdSendNetMessageFloat, CmdSendNetMessageFloat},
    {kCmdSendNetMessageString, CmdSendNetMessageString},
    {kCmdGetNetMessage, CmdGetNetMessage},
    {kCmdNetMessageExists, CmdNetQuery<MessageExists>},
    {kCmdNetMessageType, CmdNetQuery<MessageType>},
    {kCmdNetMessagePlayerFrom, CmdNetQuery<MessagePlayerFrom>},
    {kCmdNetMessagePlayerTo, CmdNetQuery<MessagePlayerTo>},
    {kCmdNetMessageInteger, CmdNetQuery<NetMessageInteger>},
    {kCmdNetMessageFloat, CmdNetMessageFloat},
    {kCmdNetMessageStringStr, CmdNetMessageString},
    {kCmdNetGameExists, CmdNetQuery<GameExists>},
    {kCmdNetGameLost, CmdNetQuery<GameLost>},
    {kCmdNetPlayerCreated, CmdNetQuery<PlayerCreated>},
    {kCmdNetPlayerDestroyed, CmdNetQuery<PlayerDestroyed>},
    {kCmdNetGameNowHosting, CmdNetQuery<NowHosting>},
};

}  // namespace

constinit const CommandFamily kNetFamily{kNetCommands, {}};

// At the end of a run the net system is torn down and the player numbering and current message are
// emptied, so the next run starts with none of them.
void EndNetForRun() {
  NetDestruct();
  ClearNetPlayerIds();
  NetCurrentMessage = {};
}

}  // namespace qm
