// Sessions of our own protocol over ENet. The host keeps the player table and relays every message
// (a star): members connect to the host only, and each member also listens, so that after the host
// leaves a migrating session the member with the lowest remaining id can take over and the others
// connect to it. io/net_protocol.md describes the frames and the rules.
#include "platform/net_session.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "platform/constant_init.h"
#include "platform/shared_library.h"

namespace qm::platform {
namespace {

// clang-format off
#define QM_ENET_FUNCTIONS(X) \
  X(enet_initialize) \
  X(enet_host_create) \
  X(enet_host_destroy) \
  X(enet_host_connect) \
  X(enet_host_service) \
  X(enet_host_flush) \
  X(enet_packet_create) \
  X(enet_packet_destroy) \
  X(enet_peer_send) \
  X(enet_peer_disconnect_now) \
  X(enet_peer_timeout) \
  X(enet_peer_ping_interval) \
  X(enet_socket_get_address)
// clang-format on
QM_LIBRARY_TABLE(EnetFunctions, QM_ENET_FUNCTIONS)
QM_CONSTINIT LibraryTable<EnetFunctions> gEnetLibrary("libenet.so.7", EnetFunctions::Resolve);

// Initialisation runs once per process under call_once, and its result is kept in `ready`. A
// failed initialise is reported on every later call and is never retried.
const EnetFunctions* LoadEnet(std::string* why) {
  const EnetFunctions* enet = gEnetLibrary.Load(why);
  if (enet == nullptr) return nullptr;
  static std::once_flag initialised;
  static bool ready = false;
  std::call_once(initialised, [enet] { ready = enet->enet_initialize() == 0; });
  if (!ready) {
    if (why != nullptr) *why = "the network library could not be initialised";
    return nullptr;
  }
  return enet;
}

// Members create a listening host of the same size, because after a migration any member may
// become the host.
constexpr size_t kMaxPeers = 256;
constexpr size_t kChannels = 2;  // 0 reliable, 1 unreliable
// What a process keeps of player messages nobody has taken yet; beyond it new messages are dropped
// (a peer flooding a program that does not poll cannot exhaust its memory).
constexpr size_t kMaxQueuedBytes = 256u * 1024 * 1024;
// This is the poll timeout in Run. It bounds how long the thread takes to notice `stop` and the
// rejoin deadline.
constexpr int kServiceWaitMs = 10;

using Clock = std::chrono::steady_clock;

// On the host, ownerAddress comes from the member's connection. On a member it comes from the wire
// description, with 0 replaced by the host's address.
struct PlayerRecord {
  std::string name;
  bool local = false;
  ENetPeer* ownerPeer = nullptr;  // host: the member's connection; null for local players
  uint32_t ownerAddress = 0;      // where the owning process listens (migration)
  uint16_t ownerPort = 0;
};

// An entry is made when a connection arrives at the host and stays unjoined until a Join or Rejoin
// is accepted. Only joined members receive relayed frames.
struct MemberRecord {
  bool joined = false;
  uint16_t listenPort = 0;
};

// The descriptor is reset to -1, so a second call does nothing.
void CloseSocket(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// Everything here is guarded by `mutex` except `stop` and `eventCount`. The service thread holds
// the mutex for each pass, and the public methods take it for their calls.
struct NetSession::State {
  const EnetFunctions* enet = nullptr;
  NetTimeouts timeouts;

  mutable std::mutex mutex;
  std::thread service;
  std::atomic<bool> stop{false};

  ENetHost* host = nullptr;
  uint16_t listenPort = 0;
  int enumerationSocket = -1;

  bool open = false;
  bool hosting = false;
  uint32_t flags = 0;
  uint32_t maxPlayers = 0;
  std::string sessionName;
  // Random bytes chosen by Create and copied by joiners. Enumerate removes duplicate replies by
  // comparing them.
  NetInstance instance{};
  std::map<uint32_t, PlayerRecord> players;
  // Ids are never reused within a session. After a takeover, counting resumes above the highest
  // surviving id.
  uint32_t nextId = 1;

  // Host: the connected members. Member: the connection to the host.
  std::map<ENetPeer*, MemberRecord> members;
  ENetPeer* hostPeer = nullptr;
  uint32_t hostAddress = 0;
  uint16_t hostPort = 0;
  // The Handle method sends this on the connect event of hostPeer. It holds a Join frame at first
  // and a Rejoin frame after a migration.
  std::vector<uint8_t> greeting;  // the frame sent once the host connection is up
  // Rejoins from members that noticed the host's loss before this process, which takes over.
  std::vector<std::pair<ENetPeer*, Frame>> earlyRejoins;
  Clock::time_point rejoinDeadline{};
  bool awaitingRejoins = false;

  // Waits of Join and CreatePlayer.
  std::condition_variable answered;
  bool joinAnswered = false;
  NetOutcome joinOutcome = NetOutcome::kTimedOut;
  uint32_t joinedId = 0;
  // Pairs each CreatePlayer request with its kCreatedPlayer reply in createdPlayers.
  uint32_t nextToken = 1;
  std::map<uint32_t, uint32_t> createdPlayers;  // token -> id (0 refused)

  std::deque<NetEvent> events;
  // Mirrors events.size() so that Receive can see an empty queue without taking the mutex.
  std::atomic<size_t> eventCount{0};
  size_t queuedBytes = 0;

  // ---- the queue ----
  void Push(NetEvent event) {
    // Only message payloads count toward the limit; player and session events are always queued.
    // With 256 MiB already held, even a 1-byte message is dropped.
    if (event.kind == NetEventKind::kMessage) {
      if (queuedBytes + event.data.size() > kMaxQueuedBytes) return;
      queuedBytes += event.data.size();
    }
    events.push_back(std::move(event));
    eventCount.store(events.size(), std::memory_order_release);
  }
  void PushPlayerEvent(NetEventKind kind, uint32_t player) {
    NetEvent event;
    event.kind = kind;
    event.player = player;
    Push(std::move(event));
  }
  void DeliverLocal(uint32_t from, uint32_t to, std::span<const uint8_t> data) {
    NetEvent event;
    event.from = from;
    event.to = to;
    event.data.assign(data.begin(), data.end());
    Push(std::move(event));
  }
  // A message to every local player but the sender (to 0), or to one local player.
  void DeliverToLocals(uint32_t from, uint32_t to, std::span<const uint8_t> data) {
    // A broadcast skips the sender. A message a player sends to itself is not delivered either,
    // because the sender is excluded even when `to` equals `from`.
    for (const auto& [id, player] : players)
      if (player.local && id != from && (to == 0 || to == id)) DeliverLocal(from, id, data);
  }

  // ---- sending frames ----
  void SendFrame(ENetPeer* peer, const Frame& frame, bool reliable = true) {
    // A null peer drops the frame silently. hostPeer is null, for example, while a migrating
    // member has no host connection.
    if (peer == nullptr) return;
    const std::vector<uint8_t> bytes = EncodeFrame(frame);
    ENetPacket* packet =
        enet->enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (packet == nullptr) return;
    // ENet takes ownership of the packet only when the send succeeds, so a refused packet is
    // destroyed here.
    if (enet->enet_peer_send(peer, reliable ? 0 : 1, packet) != 0) enet->enet_packet_destroy(packet);
  }
  bool ClientServer() const { return (flags & kNetFlagClientServer) != 0; }
  bool HostOwned(const PlayerRecord& player) const { return player.local && hosting; }

  // Three cases. A member's player carries its connection address. A remote player on a member
  // carries the address from the wire. The host's own player has address 0 and the host's
  // listening port, and members replace 0 with hostAddress.
  WirePlayer Describe(uint32_t id, const PlayerRecord& player) const {
    WirePlayer wire;
    wire.id = id;
    wire.name = player.name;
    if (player.ownerPeer != nullptr) {
      wire.ownerAddress = player.ownerPeer->address.host;
      wire.ownerPort = player.ownerPort;
    } else if (!player.local) {
      wire.ownerAddress = player.ownerAddress;
      wire.ownerPort = player.ownerPort;
    } else {
      wire.ownerPort = listenPort;  // the host's own: members know its address
    }
    return wire;
  }
  // Whether a member sees a player: in a client-server session only the host's and its own.
  bool MemberSees(ENetPeer* member, const PlayerRecord& player) const {
    // Players with a null ownerPeer belong to the host and are visible to every member. This is
    // evaluated only on the host, where ownerPeer is set for members' players.
    return !ClientServer() || player.ownerPeer == nullptr || player.ownerPeer == member;
  }
  void AnnounceAdded(uint32_t id) {
    const PlayerRecord& player = players.at(id);
    Frame frame;
    frame.kind = FrameKind::kPlayerAdded;
    frame.players.push_back(Describe(id, player));
    for (const auto& [peer, member] : members)
      if (member.joined && peer != player.ownerPeer && MemberSees(peer, player)) SendFrame(peer, frame);
  }
  // Removes a player; the host tells the members who saw it and, with `report`, queues the event.
  void RemovePlayer(uint32_t id, bool report = true) {
    const auto found = players.find(id);
    if (found == players.end()) return;
    // The record is copied because its ownerPeer is still needed to pick recipients after the
    // erase.
    const PlayerRecord player = found->second;
    players.erase(found);
    // A member only drops the entry locally; only the host tells others of a removal.
    if (!hosting) return;
    Frame frame;
    frame.kind = FrameKind::kPlayerRemoved;
    frame.id = id;
    for (const auto& [peer, member] : members)
      if (member.joined && peer != player.ownerPeer && MemberSees(peer, player)) SendFrame(peer, frame);
    if (report) PushPlayerEvent(NetEventKind::kPlayerDestroyed, id);
  }
  // The count includes the host's own players and players not yet reclaimed after a takeover.
  bool Full() const { return players.size() >= maxPlayers; }
  // A null owner makes the player local to this process. The name is cut to kNetMaxName.
  uint32_t AddPlayer(const std::string& name, ENetPeer* owner, uint16_t ownerPort) {
    const uint32_t id = nextId++;
    PlayerRecord& player = players[id];
    player.name = name.substr(0, kNetMaxName);
    player.local = owner == nullptr;
    player.ownerPeer = owner;
    player.ownerAddress = owner != nullptr ? owner->address.host : 0;
    player.ownerPort = ownerPort;
    return id;
  }

  // ---- routing (the host) ----
  void Route(uint32_t from, uint32_t to, std::span<const uint8_t> data, bool reliable, ENetPeer* source) {
    // A null source means one of this process's own players is sending.
    const bool memberSent = source != nullptr;
    if (to == 0) {
      DeliverToLocals(from, 0, data);
      // In a client-server session a member's broadcast reaches only the host's local players,
      // never the other members.
      if (memberSent && ClientServer()) return;
      Frame frame;
      frame.kind = FrameKind::kData;
      frame.from = from;
      frame.payload.assign(data.begin(), data.end());
      for (const auto& [peer, member] : members)
        if (member.joined && peer != source) SendFrame(peer, frame, reliable);
      return;
    }
    const auto target = players.find(to);
    // Messages to an unknown id are dropped without notice.
    if (target == players.end()) return;
    if (target->second.local) {
      DeliverLocal(from, to, data);
      return;
    }
    if (memberSent && ClientServer()) return;  // members reach the host's players only
    Frame frame;
    frame.kind = FrameKind::kData;
    frame.from = from;
    frame.to = to;
    frame.payload.assign(data.begin(), data.end());
    // A player still unclaimed after a takeover has a null ownerPeer, so SendFrame drops the
    // message.
    SendFrame(target->second.ownerPeer, frame, reliable);
  }

  // ---- frames arriving at the host ----
  void Accept(ENetPeer* peer, uint32_t id) {
    Frame accept;
    accept.kind = FrameKind::kAccept;
    accept.id = id;
    accept.flags = flags;
    accept.maxPlayers = maxPlayers;
    accept.name = sessionName;
    accept.instance = instance;
    for (const auto& [playerId, player] : players)
      if (MemberSees(peer, player)) accept.players.push_back(Describe(playerId, player));
    SendFrame(peer, accept);
  }
  void Refuse(ENetPeer* peer, RefuseReason reason) {
    Frame refuse;
    refuse.kind = FrameKind::kRefuse;
    refuse.reason = reason;
    SendFrame(peer, refuse);
  }
  void HostReceives(ENetPeer* peer, Frame& frame, bool reliable) {
    // Handle calls this only for known members, but TakeOverHosting replays stored rejoins whose
    // peers this lookup then adds as members.
    MemberRecord& member = members[peer];
    switch (frame.kind) {
      // A repeated Join from an already joined member is ignored. Accept is sent before the others
      // are told, so the joiner holds the table before any later frame refers to it.
      case FrameKind::kJoin: {
        if (member.joined) return;
        if ((flags & kNetFlagJoinDisabled) != 0) return Refuse(peer, RefuseReason::kClosed);
        if (Full()) return Refuse(peer, RefuseReason::kFull);
        member.joined = true;
        member.listenPort = frame.listenPort;
        const uint32_t id = AddPlayer(frame.name, peer, frame.listenPort);
        Accept(peer, id);
        AnnounceAdded(id);
        PushPlayerEvent(NetEventKind::kPlayerCreated, id);
        return;
      }
      case FrameKind::kRejoin: {
        if (member.joined) return;
        // Only remote players left without an owner by a takeover can be claimed. The first
        // claimed id goes back in the Accept. An open member ignores that Accept, so it serves
        // only as a yes.
        uint32_t first = 0;
        for (uint32_t id : frame.ids) {
          const auto found = players.find(id);
          if (found == players.end() || found->second.local || found->second.ownerPeer != nullptr) continue;
          found->second.ownerPeer = peer;
          found->second.ownerAddress = peer->address.host;
          found->second.ownerPort = frame.listenPort;
          if (first == 0) first = id;
        }
        if (first == 0) return Refuse(peer, RefuseReason::kUnknown);
        member.joined = true;
        member.listenPort = frame.listenPort;
        Accept(peer, first);
        return;
      }
      // A reply with id 0 means the session is full. The owner hears through the reply, and the
      // other members through AnnounceAdded.
      case FrameKind::kCreatePlayer: {
        if (!member.joined) return;
        Frame reply;
        reply.kind = FrameKind::kCreatedPlayer;
        reply.token = frame.token;
        if (!Full()) reply.id = AddPlayer(frame.name, peer, member.listenPort);
        SendFrame(peer, reply);
        if (reply.id != 0) {
          AnnounceAdded(reply.id);
          PushPlayerEvent(NetEventKind::kPlayerCreated, reply.id);
        }
        return;
      }
      // A member can remove only players its own connection owns.
      case FrameKind::kDestroyPlayer: {
        const auto found = players.find(frame.id);
        if (found != players.end() && found->second.ownerPeer == peer) RemovePlayer(frame.id);
        return;
      }
      case FrameKind::kData: {
        const auto sender = players.find(frame.from);
        // A member can send only as one of its own players, and only after it has joined.
        if (!member.joined || sender == players.end() || sender->second.ownerPeer != peer) return;
        Route(frame.from, frame.to, frame.payload, reliable, peer);
        return;
      }
      default:
        return;  // a kind only the host sends
    }
  }
  // Ids are collected first because RemovePlayer erases from `players`, which would invalidate the
  // loop's iterator.
  void MemberLeft(ENetPeer* peer) {
    members.erase(peer);
    std::vector<uint32_t> gone;
    for (const auto& [id, player] : players)
      if (player.ownerPeer == peer) gone.push_back(id);
    for (uint32_t id : gone) RemovePlayer(id);
  }

  // ---- frames arriving at a member ----
  void MemberReceives(Frame& frame) {
    switch (frame.kind) {
      case FrameKind::kAccept: {
        // After a migration the rejoin's Accept arrives while joinAnswered and open are already
        // set. The table kept from before is used instead of the host's.
        if (joinAnswered && open) return;  // a rejoin's answer: the table is already known
        flags = frame.flags;
        maxPlayers = frame.maxPlayers;
        sessionName = frame.name;
        instance = frame.instance;
        players.clear();
        for (const WirePlayer& wire : frame.players) {
          PlayerRecord& player = players[wire.id];
          player.name = wire.name;
          player.local = wire.id == frame.id;
          // Address 0 marks the host's own players. Storing hostAddress lets HostLost recognise
          // them by address and port.
          player.ownerAddress = wire.ownerAddress != 0 ? wire.ownerAddress : hostAddress;
          player.ownerPort = wire.ownerPort;
        }
        players[frame.id].local = true;
        joinedId = frame.id;
        open = true;
        return Answer(NetOutcome::kDone);
      }
      case FrameKind::kRefuse:
        // Any reason other than full or closed is reported as no session.
        return Answer(frame.reason == RefuseReason::kFull     ? NetOutcome::kFull
                      : frame.reason == RefuseReason::kClosed ? NetOutcome::kClosed
                                                              : NetOutcome::kNoSession);
      case FrameKind::kPlayerAdded: {
        if (!open || frame.players.empty()) return;
        const WirePlayer& wire = frame.players.front();
        // Id 0 and ids already present are ignored, so a repeated announcement raises no second
        // event.
        if (wire.id == 0 || players.contains(wire.id)) return;
        PlayerRecord& player = players[wire.id];
        player.name = wire.name;
        player.ownerAddress = wire.ownerAddress != 0 ? wire.ownerAddress : hostAddress;
        player.ownerPort = wire.ownerPort;
        PushPlayerEvent(NetEventKind::kPlayerCreated, wire.id);
        return;
      }
      case FrameKind::kPlayerRemoved: {
        const auto found = players.find(frame.id);
        if (!open || found == players.end() || found->second.local) return;
        players.erase(found);
        PushPlayerEvent(NetEventKind::kPlayerDestroyed, frame.id);
        return;
      }
      case FrameKind::kCreatedPlayer:
        // The waiting CreatePlayer call finds the id by its token; 0 means refused.
        createdPlayers[frame.token] = frame.id;
        answered.notify_all();
        return;
      case FrameKind::kData: {
        if (!open || !players.contains(frame.from)) return;
        // Targeted data is delivered only when the target is a local player here.
        if (frame.to != 0) {
          const auto target = players.find(frame.to);
          if (target == players.end() || !target->second.local) return;
        }
        DeliverToLocals(frame.from, frame.to, frame.payload);
        return;
      }
      default:
        return;  // a kind only members send
    }
  }
  // Only the first answer counts. Join sets joinAnswered itself when it stops waiting, so a late
  // Accept or Refuse is ignored.
  void Answer(NetOutcome outcome) {
    if (joinAnswered) return;
    joinAnswered = true;
    joinOutcome = outcome;
    answered.notify_all();
  }

  // The host connection ended: before the answer the join failed; in a migrating session the
  // lowest remaining id takes over, in any other the session is lost.
  void HostLost() {
    // Example: players 2 (the host's), 3 (this process's) and 5 (another member's). Player 2
    // matches the host's address and port and is removed. The lowest remaining id is 3, which is
    // local, so this process takes over. If 3 belonged to the other member, this process would
    // instead connect to 3's owner and rejoin with its own ids.
    hostPeer = nullptr;
    if (!open) return Answer(NetOutcome::kNoSession);
    if ((flags & kNetFlagMigrateHost) == 0) return LoseSession();
    std::vector<uint32_t> gone;
    for (const auto& [id, player] : players)
      if (!player.local && player.ownerAddress == hostAddress && player.ownerPort == hostPort)
        gone.push_back(id);
    for (uint32_t id : gone) {
      players.erase(id);
      PushPlayerEvent(NetEventKind::kPlayerDestroyed, id);
    }
    if (players.empty()) return LoseSession();
    const PlayerRecord& lowest = players.begin()->second;
    if (lowest.local) return TakeOverHosting();
    hostAddress = lowest.ownerAddress;
    hostPort = lowest.ownerPort;
    ENetAddress address{};
    address.host = hostAddress;
    address.port = hostPort;
    // The connection is asynchronous. The rejoin stored in `greeting` is sent by Handle when the
    // connect event arrives.
    hostPeer = enet->enet_host_connect(host, &address, kChannels, 0);
    if (hostPeer == nullptr) return LoseSession();
    KeepAlive(hostPeer);
    Frame rejoin;
    rejoin.kind = FrameKind::kRejoin;
    rejoin.listenPort = listenPort;
    for (const auto& [id, player] : players)
      if (player.local) rejoin.ids.push_back(id);
    greeting = EncodeFrame(rejoin);
  }
  void LoseSession() {
    open = false;
    hosting = false;
    players.clear();
    Push(NetEvent{NetEventKind::kSessionLost, 0, 0, 0, {}});
  }
  void TakeOverHosting();
  bool OpenEnumerationSocket();
  void AnswerEnumeration();

  void KeepAlive(ENetPeer* peer) {
    // The limit is at least 100 ms, and pings come every quarter of it, at most every 250 ms. A
    // peerLostMs of 2000 gives 250 ms; 400 gives 100 ms; 50 is raised to 100 and gives 25 ms.
    const auto lost = static_cast<enet_uint32>(std::max(timeouts.peerLostMs, 100));
    enet->enet_peer_timeout(peer, 0, lost, lost);
    enet->enet_peer_ping_interval(peer, std::min<enet_uint32>(250, lost / 4));
  }

  // ---- the service thread ----
  void Handle(ENetEvent& event) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        // On this process's host connection the connect event sends the greeting. On a hosting
        // process it registers the new peer as an unjoined member.
        KeepAlive(event.peer);
        if (event.peer == hostPeer && !greeting.empty()) {
          ENetPacket* packet =
              enet->enet_packet_create(greeting.data(), greeting.size(), ENET_PACKET_FLAG_RELIABLE);
          if (packet != nullptr && enet->enet_peer_send(event.peer, 0, packet) != 0)
            enet->enet_packet_destroy(packet);
        } else if (hosting) {
          members[event.peer];
        }
        return;
      case ENET_EVENT_TYPE_RECEIVE: {
        // The flag is read before the packet is destroyed, so relayed data keeps the reliability
        // it arrived with.
        const bool reliable = (event.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0;
        std::optional<Frame> frame = DecodeFrame({event.packet->data, event.packet->dataLength});
        enet->enet_packet_destroy(event.packet);
        if (!frame) return;  // not a frame of ours: dropped
        if (hosting && members.contains(event.peer))
          HostReceives(event.peer, *frame, reliable);
        else if (event.peer == hostPeer)
          MemberReceives(*frame);
        else if (open && !hosting && frame->kind == FrameKind::kRejoin)
          earlyRejoins.emplace_back(event.peer, std::move(*frame));
        return;
      }
      case ENET_EVENT_TYPE_DISCONNECT:
        if (event.peer == hostPeer)
          HostLost();
        else if (hosting && members.contains(event.peer))
          MemberLeft(event.peer);
        // Stored rejoins from a peer that left are dropped, so TakeOverHosting never replays them
        // on a dead connection.
        std::erase_if(earlyRejoins, [&event](const auto& early) { return early.first == event.peer; });
        return;
      default:
        return;
    }
  }
  // Runs once the rejoin deadline passes. Remote players that no member reclaimed are removed and
  // reported to everyone.
  void DropUnclaimedPlayers() {
    awaitingRejoins = false;
    std::vector<uint32_t> gone;
    for (const auto& [id, player] : players)
      if (!player.local && player.ownerPeer == nullptr) gone.push_back(id);
    for (uint32_t id : gone) RemovePlayer(id);
  }
  void ServiceOnce() {
    // The whole pass runs under the mutex, so a public call waits for at most one pass.
    std::lock_guard lock(mutex);
    ENetEvent event;
    while (host != nullptr && enet->enet_host_service(host, &event, 0) > 0) Handle(event);
    if (enumerationSocket >= 0) AnswerEnumeration();
    if (awaitingRejoins && Clock::now() >= rejoinDeadline) DropUnclaimedPlayers();
  }
  void Run() {
    while (!stop.load()) {
      ServiceOnce();
      // The wait happens outside the mutex. Callers can take the lock while the thread sleeps, for
      // up to kServiceWaitMs or until a socket is readable.
      pollfd fds[2] = {{host->socket, POLLIN, 0}, {enumerationSocket, POLLIN, 0}};
      ::poll(fds, enumerationSocket >= 0 ? 2 : 1, kServiceWaitMs);
    }
  }
  void StartService() {
    stop = false;
    service = std::thread([this] { Run(); });
  }

  // Binding to port 0 lets the system choose a port. The chosen port is read back into listenPort,
  // which goes into Join frames and player descriptions. maximumPacketSize limits incoming packets
  // to kNetMaxFrame.
  bool MakeHost() {
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = 0;
    host = enet->enet_host_create(&address, kMaxPeers, kChannels, 0, 0);
    if (host == nullptr) return false;
    host->maximumPacketSize = kNetMaxFrame;
    ENetAddress bound{};
    if (enet->enet_socket_get_address(host->socket, &bound) != 0) return false;
    listenPort = bound.port;
    return true;
  }
  // Ends the service thread and every connection; with `tell`, the others hear of it first.
  void TearDown(bool tell) {
    // The thread is joined before any ENet object is freed, so it never services a destroyed host.
    stop = true;
    if (service.joinable()) service.join();
    if (host != nullptr) {
      if (tell) {
        if (hostPeer != nullptr) enet->enet_peer_disconnect_now(hostPeer, 0);
        for (const auto& [peer, member] : members) enet->enet_peer_disconnect_now(peer, 0);
        // The flush pushes the disconnects out before enet_host_destroy.
        enet->enet_host_flush(host);
      }
      enet->enet_host_destroy(host);
    }
    host = nullptr;
    CloseSocket(enumerationSocket);
    open = hosting = awaitingRejoins = false;
    players.clear();
    members.clear();
    hostPeer = nullptr;
    greeting.clear();
    earlyRejoins.clear();
    createdPlayers.clear();
  }
  // Kept apart from TearDown, so Join and Create discard the old events while a lost session can
  // still be read out after TearDown.
  void ClearEvents() {
    events.clear();
    eventCount = 0;
    queuedBytes = 0;
  }
};

void NetSession::State::TakeOverHosting() {
  hosting = true;
  hostPeer = nullptr;
  // New ids continue above the highest surviving id: with ids 3 and 5 left, the next id is 6.
  nextId = players.rbegin()->first + 1;
  for (auto& [id, player] : players) {
    // Every remote player becomes claimable by a Rejoin. Those not claimed within twice peerLostMs
    // are removed by DropUnclaimedPlayers.
    player.ownerPeer = nullptr;  // members reconnect and claim theirs with a rejoin
  }
  OpenEnumerationSocket();
  awaitingRejoins = true;
  rejoinDeadline = Clock::now() + std::chrono::milliseconds(2 * timeouts.peerLostMs);
  Push(NetEvent{NetEventKind::kNowHosting, 0, 0, 0, {}});
  // Stored rejoins are handled now, as if they had just arrived at the new host.
  for (auto& [peer, frame] : earlyRejoins) HostReceives(peer, frame, true);
  earlyRejoins.clear();
}

bool NetSession::State::OpenEnumerationSocket() {
  // The socket is non-blocking, so AnswerEnumeration can read until no datagram is left.
  enumerationSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (enumerationSocket < 0) return false;
  // Several hosts on one machine share the port; a broadcast request reaches each of them.
  const int on = 1;
  ::setsockopt(enumerationSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(timeouts.enumerationPort);
  if (::bind(enumerationSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    CloseSocket(enumerationSocket);
    return false;
  }
  return true;
}

void NetSession::State::AnswerEnumeration() {
  uint8_t request[64];
  sockaddr_in source{};
  socklen_t sourceSize = sizeof source;
  for (;;) {
    const ssize_t received = ::recvfrom(enumerationSocket, request, sizeof request, 0,
                                        reinterpret_cast<sockaddr*>(&source), &sourceSize);
    // A negative result means the queue is empty or the read failed; either way the pass ends.
    if (received < 0) return;
    // Requests that arrive while not hosting are read and discarded, so they do not pile up.
    if (!open || !hosting || !IsEnumerationRequest({request, static_cast<size_t>(received)})) continue;
    EnumerationReply reply;
    reply.instance = instance;
    reply.sessionPort = listenPort;
    // Both counts are cut to 16 bits for the reply.
    reply.players = static_cast<uint16_t>(players.size());
    reply.maxPlayers = static_cast<uint16_t>(maxPlayers);
    reply.name = sessionName;
    const std::vector<uint8_t> bytes = EncodeEnumerationReply(reply);
    ::sendto(enumerationSocket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&source),
             sourceSize);
    // recvfrom overwrites sourceSize, so it is reset before the next read.
    sourceSize = sizeof source;
  }
}

namespace {

// The broadcast address of every IPv4 interface that is up; loopback's is 127.255.255.255.
std::vector<uint32_t> BroadcastAddresses() {
  std::vector<uint32_t> found;
  ifaddrs* list = nullptr;
  // If the interface list cannot be read, only loopback's broadcast address is tried.
  if (::getifaddrs(&list) != 0) return {htonl(0x7fffffffu)};
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
        (entry->ifa_flags & IFF_UP) == 0)
      continue;
    uint32_t address = 0;
    if ((entry->ifa_flags & IFF_LOOPBACK) != 0) {
      address = htonl(0x7fffffffu);
    } else if ((entry->ifa_flags & IFF_BROADCAST) != 0 && entry->ifa_broadaddr != nullptr) {
      // Addresses stay in network byte order, as sendto expects.
      address = reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr)->sin_addr.s_addr;
    } else {
      continue;
    }
    // Duplicates are skipped, so each broadcast address gets one request.
    if (std::find(found.begin(), found.end(), address) == found.end()) found.push_back(address);
  }
  ::freeifaddrs(list);
  return found;
}

}  // namespace

// Binding to port 0 and reading the port back finds a port free at that moment; the socket is then
// closed. Returns 0 on any failure.
uint16_t FindFreeUdpPort() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  socklen_t size = sizeof address;
  uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  CloseSocket(fd);
  return port;
}

// An empty string fails without a lookup. Only the first IPv4 result is used, and `resolved` is
// untouched on failure.
bool ResolveNetAddress(const std::string& address, uint32_t& resolved) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* results = nullptr;
  if (address.empty() || ::getaddrinfo(address.c_str(), nullptr, &hints, &results) != 0 || results == nullptr)
    return false;
  resolved = reinterpret_cast<const sockaddr_in*>(results->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(results);
  return true;
}

NetSession::NetSession(std::unique_ptr<State> state) : state_(std::move(state)) {}

NetSession::~NetSession() { Close(); }

// The session starts closed; Create or Join opens it.
std::unique_ptr<NetSession> NetSession::Open(const NetTimeouts& timeouts, std::string* why) {
  const EnetFunctions* enet = LoadEnet(why);
  if (enet == nullptr) return nullptr;
  auto state = std::make_unique<State>();
  state->enet = enet;
  state->timeouts = timeouts;
  return std::unique_ptr<NetSession>(new NetSession(std::move(state)));
}

// Replies are appended to `found`, which is not cleared. The result is false only when the address
// does not resolve or no socket can be made; getting no replies still returns true.
bool NetSession::Enumerate(const std::string& address, std::vector<NetSessionListing>& found) {
  std::vector<uint32_t> targets;
  if (address.empty()) {
    targets = BroadcastAddresses();
  } else {
    uint32_t resolved = 0;
    if (!ResolveNetAddress(address, resolved)) return false;
    targets.push_back(resolved);
  }
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  const std::vector<uint8_t> request = EncodeEnumerationRequest();
  for (uint32_t target : targets) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = target;
    to.sin_port = htons(state_->timeouts.enumerationPort);
    ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  // One address is one machine's first answering host; for broadcasts every reply until the timeout.
  const auto deadline = Clock::now() + std::chrono::milliseconds(state_->timeouts.enumerateMs);
  std::vector<NetInstance> seen;
  for (;;) {
    // The remaining time is recomputed each round, and the loop ends once the deadline has passed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(left)) <= 0) continue;
    uint8_t bytes[512];
    sockaddr_in source{};
    socklen_t sourceSize = sizeof source;
    const ssize_t received =
        ::recvfrom(fd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&source), &sourceSize);
    if (received <= 0) continue;
    const std::optional<EnumerationReply> reply =
        DecodeEnumerationReply({bytes, static_cast<size_t>(received)});
    if (!reply || std::find(seen.begin(), seen.end(), reply->instance) != seen.end()) continue;
    seen.push_back(reply->instance);
    NetSessionListing listing;
    listing.instance = reply->instance;
    listing.name = reply->name;
    listing.players = reply->players;
    listing.maxPlayers = reply->maxPlayers;
    // The host's address comes from the datagram's source, not from the reply's contents.
    listing.hostAddress = source.sin_addr.s_addr;
    listing.port = reply->sessionPort;
    found.push_back(std::move(listing));
    // A unicast query stops at the first reply.
    if (!address.empty()) break;
  }
  CloseSocket(fd);
  return true;
}

NetOutcome NetSession::Create(const NetSessionSettings& settings, const std::string& playerName,
                              uint32_t& player) {
  State& s = *state_;
  // An open session must be closed first. The teardown clears what a lost session left behind.
  if (s.open) return NetOutcome::kFailed;
  s.TearDown(false);
  s.ClearEvents();
  if (!s.MakeHost() || !s.OpenEnumerationSocket()) {
    s.TearDown(false);
    return NetOutcome::kFailed;
  }
  std::random_device random;
  for (uint8_t& byte : s.instance) byte = static_cast<uint8_t>(random());
  s.sessionName = settings.name.substr(0, kNetMaxName);
  // At least one player is allowed: 0 or a negative setting becomes 1.
  s.maxPlayers = static_cast<uint32_t>(std::max(settings.maxPlayers, 1));
  s.flags = (settings.migrateHost ? kNetFlagMigrateHost : 0) |
            (settings.clientServer ? kNetFlagClientServer : 0) |
            (settings.joinDisabled ? kNetFlagJoinDisabled : 0);
  s.hosting = true;
  s.open = true;
  s.nextId = 1;
  // On a fresh session the host's first player always gets id 1.
  player = s.AddPlayer(playerName, nullptr, s.listenPort);
  s.StartService();
  return NetOutcome::kDone;
}

NetOutcome NetSession::Join(const NetSessionListing& session, const std::string& playerName,
                            uint32_t& player) {
  State& s = *state_;
  if (s.open) return NetOutcome::kFailed;
  s.TearDown(false);
  s.ClearEvents();
  // A listing with port 0 is reported as no session rather than as a failure.
  if (session.port == 0 || !s.MakeHost()) {
    s.TearDown(false);
    return session.port == 0 ? NetOutcome::kNoSession : NetOutcome::kFailed;
  }
  ENetAddress address{};
  address.host = session.hostAddress;
  address.port = session.port;
  s.hostAddress = session.hostAddress;
  s.hostPort = session.port;
  s.hostPeer = s.enet->enet_host_connect(s.host, &address, kChannels, 0);
  if (s.hostPeer == nullptr) {
    s.TearDown(false);
    return NetOutcome::kFailed;
  }
  s.KeepAlive(s.hostPeer);
  Frame join;
  join.kind = FrameKind::kJoin;
  join.listenPort = s.listenPort;
  join.name = playerName;
  s.greeting = EncodeFrame(join);
  s.joinAnswered = false;
  s.joinOutcome = NetOutcome::kTimedOut;
  s.StartService();
  // The wait releases the mutex, so the service thread can take it to deliver the answer.
  std::unique_lock lock(s.mutex);
  const bool answered = s.answered.wait_for(lock, std::chrono::milliseconds(s.timeouts.joinMs),
                                            [&s] { return s.joinAnswered; });
  const NetOutcome outcome = answered ? s.joinOutcome : NetOutcome::kTimedOut;
  s.joinAnswered = true;  // a late answer changes nothing now
  if (outcome != NetOutcome::kDone) {
    // The lock is released first because TearDown joins the service thread, which needs the mutex.
    lock.unlock();
    s.TearDown(true);
    return outcome;
  }
  player = s.joinedId;
  return NetOutcome::kDone;
}

NetOutcome NetSession::CreatePlayer(const std::string& name, uint32_t& player) {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  if (!s.open) return NetOutcome::kNotInSession;
  if (s.hosting) {
    if (s.Full()) return NetOutcome::kFull;
    // The host adds its player directly; no kPlayerCreated event is queued for it.
    player = s.AddPlayer(name, nullptr, s.listenPort);
    s.AnnounceAdded(player);
    s.enet->enet_host_flush(s.host);
    return NetOutcome::kDone;
  }
  Frame request;
  request.kind = FrameKind::kCreatePlayer;
  request.token = s.nextToken++;
  request.name = name;
  s.SendFrame(s.hostPeer, request);
  s.enet->enet_host_flush(s.host);
  const uint32_t token = request.token;
  // The wait also ends if the session is lost, which LoseSession and TearDown signal by clearing
  // `open`.
  if (!s.answered.wait_for(lock, std::chrono::milliseconds(s.timeouts.joinMs),
                           [&s, token] { return s.createdPlayers.contains(token) || !s.open; }))
    return NetOutcome::kTimedOut;
  if (!s.open) return NetOutcome::kNoSession;
  const uint32_t id = s.createdPlayers[token];
  s.createdPlayers.erase(token);
  if (id == 0) return NetOutcome::kFull;
  // The host skips the owner when announcing, so the member records its new player here.
  PlayerRecord& record = s.players[id];
  record.name = name.substr(0, kNetMaxName);
  record.local = true;
  player = id;
  return NetOutcome::kDone;
}

NetOutcome NetSession::DestroyPlayer(uint32_t player) {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  if (!s.open) return NetOutcome::kNotInSession;
  const auto found = s.players.find(player);
  if (found == s.players.end() || !found->second.local) return NetOutcome::kUnknownPlayer;
  if (s.hosting) {
    // On the host no event is reported, since the caller made the change itself.
    s.RemovePlayer(player, false);
  } else {
    Frame request;
    request.kind = FrameKind::kDestroyPlayer;
    request.id = player;
    s.SendFrame(s.hostPeer, request);
    // A member drops the player at once, without waiting for the host's confirmation.
    s.players.erase(found);
  }
  s.enet->enet_host_flush(s.host);
  return NetOutcome::kDone;
}

std::vector<NetPlayer> NetSession::Players() const {
  std::lock_guard lock(state_->mutex);
  std::vector<NetPlayer> list;
  for (const auto& [id, player] : state_->players) list.push_back({id, player.name, player.local});
  return list;
}

NetOutcome NetSession::Send(uint32_t from, uint32_t to, std::span<const uint8_t> data, bool reliable) {
  State& s = *state_;
  // The size check needs no lock and runs before the mutex is taken.
  if (data.size() > kNetMaxPayload) return NetOutcome::kTooLarge;
  std::lock_guard lock(s.mutex);
  if (!s.open) return NetOutcome::kNotInSession;
  const auto sender = s.players.find(from);
  if (sender == s.players.end() || !sender->second.local) return NetOutcome::kUnknownPlayer;
  if (to != 0 && !s.players.contains(to)) return NetOutcome::kUnknownPlayer;
  if (s.hosting) {
    s.Route(from, to, data, reliable, nullptr);
  } else if (to != 0 && s.players.at(to).local) {
    s.DeliverLocal(from, to, data);
  } else {
    // This process's locals get a broadcast here; the host relays it to the others and skips
    // sending it back.
    if (to == 0) s.DeliverToLocals(from, 0, data);
    Frame frame;
    frame.kind = FrameKind::kData;
    frame.from = from;
    frame.to = to;
    frame.payload.assign(data.begin(), data.end());
    s.SendFrame(s.hostPeer, frame, reliable);
  }
  s.enet->enet_host_flush(s.host);
  return NetOutcome::kDone;
}

bool NetSession::Receive(NetEvent& event) {
  State& s = *state_;
  // The atomic count avoids taking the mutex when the queue is empty; the deque is checked again
  // under the lock.
  if (s.eventCount.load(std::memory_order_acquire) == 0) return false;
  std::lock_guard lock(s.mutex);
  if (s.events.empty()) return false;
  event = std::move(s.events.front());
  s.events.pop_front();
  if (event.kind == NetEventKind::kMessage) s.queuedBytes -= event.data.size();
  s.eventCount.store(s.events.size(), std::memory_order_release);
  return true;
}

void NetSession::Close() {
  // Close tells the peers before leaving. Vanish leaves without a word, so the others notice only
  // through their timeout.
  state_->TearDown(true);
  state_->ClearEvents();
}

void NetSession::Vanish() {
  state_->TearDown(false);
  state_->ClearEvents();
}

void NetSession::SendRawToHost(std::span<const uint8_t> bytes) {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  if (s.hostPeer == nullptr) return;
  // The bytes are sent exactly as given, with no frame encoding.
  ENetPacket* packet = s.enet->enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (packet != nullptr && s.enet->enet_peer_send(s.hostPeer, 0, packet) != 0)
    s.enet->enet_packet_destroy(packet);
  s.enet->enet_host_flush(s.host);
}

bool NetSession::InSession() const {
  std::lock_guard lock(state_->mutex);
  return state_->open;
}

bool NetSession::Hosting() const {
  std::lock_guard lock(state_->mutex);
  return state_->open && state_->hosting;
}

}  // namespace qm::platform
