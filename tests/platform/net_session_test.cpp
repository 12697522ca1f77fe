// The session layer between several session objects of one process on loopback: each runs its own
// service thread, so a host answers while a member waits in Join. A "killed" peer vanishes without
// a word. The enumeration port is a free one chosen at run time; every wait has a deadline.
#include "platform/net_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/net_wire.h"

namespace qm::platform {
namespace {

using namespace std::chrono_literals;

NetTimeouts TestTimeouts(uint16_t port) {
  NetTimeouts timeouts;
  timeouts.enumerateMs = 300;
  timeouts.joinMs = 3000;
  timeouts.peerLostMs = 1000;
  timeouts.enumerationPort = port;
  return timeouts;
}

class NetSessionTest : public ::testing::Test {
 protected:
  // The test fails if no free UDP port is found, and it is skipped with the reason Open gives when
  // no session can be opened. A test body therefore runs only once one session with these timeouts
  // has opened, and probe_ is non-null there.
  void SetUp() override {
    port_ = FindFreeUdpPort();
    ASSERT_NE(port_, 0);
    std::string why;
    probe_ = NetSession::Open(TestTimeouts(port_), &why);
    if (probe_ == nullptr) GTEST_SKIP() << "no network library: " << why;
  }
  // Each peer gets the same timeouts and enumeration port as the probe. No reason string is asked
  // for, so the tests use the result directly.
  std::unique_ptr<NetSession> Peer() { return NetSession::Open(TestTimeouts(port_), nullptr); }
  // Loopback is the default address. A failed or empty search returns a default listing rather
  // than crashing, so the failure also shows up when a later Join or its checks fail.
  NetSessionListing Find(NetSession& session, const std::string& address = "127.0.0.1") {
    std::vector<NetSessionListing> found;
    EXPECT_TRUE(session.Enumerate(address, found));
    return found.empty() ? NetSessionListing{} : found.front();
  }
  uint16_t port_ = 0;
  std::unique_ptr<NetSession> probe_;
};

// Waits (at most 10 s) for the next event that `accept` takes, dropping others it passes over.
bool WaitFor(NetSession& session, NetEvent& event, const std::function<bool(const NetEvent&)>& accept) {
  // The 10 s deadline is far above the 1000 ms peer-lost time, so a missed event fails the wait
  // rather than hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    // Events that `accept` rejects are consumed and lost, so a later wait cannot see them. When
    // the queue is empty, the loop sleeps 2 ms instead of spinning.
    if (session.Receive(event)) {
      if (accept(event)) return true;
    } else {
      std::this_thread::sleep_for(2ms);
    }
  }
  // On timeout, `event` still holds the last event received, or is left unchanged if none came.
  return false;
}
// This predicate matches on kind alone; player, sender and data are left for the test to check.
auto Kind(NetEventKind kind) {
  return [kind](const NetEvent& event) { return event.kind == kind; };
}

// Every session in these tests has the name "g". Migration and client-server mode are off unless
// asked for.
NetSessionSettings Settings(int32_t maxPlayers, bool migrate = false, bool clientServer = false) {
  NetSessionSettings settings;
  settings.name = "g";
  settings.maxPlayers = maxPlayers;
  settings.migrateHost = migrate;
  settings.clientServer = clientServer;
  return settings;
}

// The host's first player gets id 1, and an enumeration then lists 1 player of 4. The member's id
// must come after it.
TEST_F(NetSessionTest, MemberJoinsSeesPlayersAndTheHostHearsOfIt) {
  auto host = Peer();
  auto member = Peer();
  uint32_t hostId = 0, memberId = 0;
  ASSERT_EQ(host->Create(Settings(4), "h", hostId), NetOutcome::kDone);
  EXPECT_EQ(hostId, 1u);
  const NetSessionListing listing = Find(*member);
  EXPECT_EQ(listing.name, "g");
  EXPECT_EQ(listing.players, 1);
  EXPECT_EQ(listing.maxPlayers, 4);
  ASSERT_EQ(member->Join(listing, "c", memberId), NetOutcome::kDone);
  EXPECT_GT(memberId, 1u);
  NetEvent event;
  ASSERT_TRUE(WaitFor(*host, event, Kind(NetEventKind::kPlayerCreated)));
  EXPECT_EQ(event.player, memberId);
  // Both sides must hold the same two players, with the host's player listed first.
  for (NetSession* side : {host.get(), member.get()}) {
    const std::vector<NetPlayer> players = side->Players();
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].id, 1u);
    EXPECT_EQ(players[0].name, "h");
  }
  // The member leaves politely, and the host reports its player destroyed.
  member->Close();
  ASSERT_TRUE(WaitFor(*host, event, Kind(NetEventKind::kPlayerDestroyed)));
  EXPECT_EQ(event.player, memberId);
}

// Both hosts share the test's enumeration port. The probe, which is in no session, asks with an
// empty address and expects exactly two listings. `id` is reused because neither id is checked.
TEST_F(NetSessionTest, TwoHostsOnOneMachineAreBothFoundByBroadcast) {
  auto first = Peer();
  auto second = Peer();
  uint32_t id = 0;
  ASSERT_EQ(first->Create(Settings(4), "a", id), NetOutcome::kDone);
  ASSERT_EQ(second->Create(Settings(8), "b", id), NetOutcome::kDone);
  std::vector<NetSessionListing> found;
  ASSERT_TRUE(probe_->Enumerate("", found));
  EXPECT_EQ(found.size(), 2u);
}

TEST_F(NetSessionTest, ReliableMessagesArriveInOrderAndALargeOneWhole) {
  auto host = Peer();
  auto member = Peer();
  uint32_t hostId = 0, memberId = 0;
  ASSERT_EQ(host->Create(Settings(4), "h", hostId), NetOutcome::kDone);
  ASSERT_EQ(member->Join(Find(*member), "c", memberId), NetOutcome::kDone);
  for (uint32_t i = 0; i < 1000; ++i) {
    // The index is split into the low two bytes: i = 300 gives {44, 1, 0, 0}. Since i is at most
    // 999, the second byte never exceeds 3.
    const uint8_t bytes[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0, 0};
    ASSERT_EQ(host->Send(hostId, memberId, bytes, true), NetOutcome::kDone);
  }
  // 1,228,800 bytes, each set to i*7 modulo 256. A dropped, repeated or reordered piece changes
  // the whole-vector comparison.
  std::vector<uint8_t> large(1200 * 1024);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7);
  // The receiver 0 is taken here as every player, as the check at the end shows. This message is
  // queued after all 1000 small ones.
  ASSERT_EQ(host->Send(hostId, 0, large, true), NetOutcome::kDone);
  NetEvent event;
  for (uint32_t i = 0; i < 1000; ++i) {
    ASSERT_TRUE(WaitFor(*member, event, Kind(NetEventKind::kMessage))) << i;
    ASSERT_EQ(event.data.size(), 4u);
    // Each message must carry the next index in turn, so any loss or reordering stops the test at
    // that index.
    ASSERT_EQ(event.data[0] | event.data[1] << 8, static_cast<int>(i));
    EXPECT_EQ(event.from, hostId);
    EXPECT_EQ(event.to, memberId);
  }
  ASSERT_TRUE(WaitFor(*member, event, Kind(NetEventKind::kMessage)));
  EXPECT_EQ(event.data, large);
  EXPECT_EQ(event.to, memberId);  // a message to all reaches each local player by its own id
}

TEST_F(NetSessionTest, MembersReachEachOtherThroughTheHost) {
  auto host = Peer();
  auto a = Peer();
  auto b = Peer();
  uint32_t hostId = 0, aId = 0, bId = 0;
  ASSERT_EQ(host->Create(Settings(4), "h", hostId), NetOutcome::kDone);
  ASSERT_EQ(a->Join(Find(*a), "a", aId), NetOutcome::kDone);
  ASSERT_EQ(b->Join(Find(*b), "b", bId), NetOutcome::kDone);
  NetEvent event;
  // a learns of b's join as a created player. This also shows b is known to a before a sends to
  // it.
  ASSERT_TRUE(WaitFor(*a, event, Kind(NetEventKind::kPlayerCreated)));
  EXPECT_EQ(event.player, bId);
  const uint8_t bytes[1] = {9};
  ASSERT_EQ(a->Send(aId, bId, bytes, true), NetOutcome::kDone);
  ASSERT_TRUE(WaitFor(*b, event, Kind(NetEventKind::kMessage)));
  EXPECT_EQ(event.from, aId);
  EXPECT_EQ(event.data, std::vector<uint8_t>{9});
  // An id that no session holds is refused locally.
  EXPECT_EQ(a->Send(aId, 999, bytes, true), NetOutcome::kUnknownPlayer);
  // The sender must be one of the sending session's own players, even when the id exists
  // elsewhere.
  EXPECT_EQ(a->Send(bId, hostId, bytes, true), NetOutcome::kUnknownPlayer);  // not a's own player
}

TEST_F(NetSessionTest, AFullSessionRefusesAJoin) {
  auto host = Peer();
  auto a = Peer();
  auto b = Peer();
  uint32_t id = 0;
  // Two places: the host and a fill them, so b's join must be refused and leave b outside any
  // session.
  ASSERT_EQ(host->Create(Settings(2), "h", id), NetOutcome::kDone);
  ASSERT_EQ(a->Join(Find(*a), "a", id), NetOutcome::kDone);
  EXPECT_EQ(b->Join(Find(*b), "b", id), NetOutcome::kFull);
  EXPECT_FALSE(b->InSession());
}

TEST_F(NetSessionTest, AJoinToAHostThatNeverAnswersEndsWithinItsTimeout) {
  NetSessionListing nowhere;
  nowhere.hostAddress = 0x0100007f;  // 127.0.0.1
  nowhere.port = 9;                  // discard: nothing of ours listens there
  uint32_t id = 0;
  const auto started = std::chrono::steady_clock::now();
  // Either outcome passes. The check is only that Join returns, with the elapsed time as the
  // bound.
  const NetOutcome outcome = probe_->Join(nowhere, "c", id);
  EXPECT_TRUE(outcome == NetOutcome::kTimedOut || outcome == NetOutcome::kNoSession);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);  // a bound that only catches a hang
}

TEST_F(NetSessionTest, HostMigratesToTheLowestRemainingId) {
  auto host = Peer();
  auto a = Peer();
  auto b = Peer();
  uint32_t hostId = 0, aId = 0, bId = 0;
  ASSERT_EQ(host->Create(Settings(4, true), "h", hostId), NetOutcome::kDone);
  ASSERT_EQ(a->Join(Find(*a), "a", aId), NetOutcome::kDone);
  ASSERT_EQ(b->Join(Find(*b), "b", bId), NetOutcome::kDone);
  // This holds only if later joins get larger ids. It makes a the lowest remaining id, so a is the
  // peer expected to start hosting.
  ASSERT_LT(aId, bId);
  // The host sends nothing as it goes, so the others can only notice it through the peer-lost
  // timeout.
  host->Vanish();
  NetEvent event;
  ASSERT_TRUE(WaitFor(*a, event, Kind(NetEventKind::kNowHosting)));
  EXPECT_TRUE(a->Hosting());
  // b reconnects to a, and traffic flows through the new host.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  const uint8_t bytes[1] = {5};
  bool delivered = false;
  // b may still be reconnecting to a, so the message is resent every 50 ms and Send's result is
  // ignored. Each round drains a's queue, and the loop stops at the first message from b or after
  // 10 s.
  while (!delivered && std::chrono::steady_clock::now() < deadline) {
    b->Send(bId, aId, bytes, true);
    std::this_thread::sleep_for(50ms);
    while (a->Receive(event))
      if (event.kind == NetEventKind::kMessage && event.from == bId) delivered = true;
  }
  EXPECT_TRUE(delivered);
  EXPECT_TRUE(b->InSession());
}

TEST_F(NetSessionTest, AKilledServerLosesTheSessionForItsClients) {
  auto host = Peer();
  auto a = Peer();
  auto b = Peer();
  uint32_t hostId = 0, aId = 0, bId = 0;
  // A client-server session with no migration, so losing the server must end the session for
  // everyone.
  ASSERT_EQ(host->Create(Settings(4, false, true), "h", hostId), NetOutcome::kDone);
  ASSERT_EQ(a->Join(Find(*a), "a", aId), NetOutcome::kDone);
  ASSERT_EQ(b->Join(Find(*b), "b", bId), NetOutcome::kDone);
  // Clients see the server's players and their own only.
  EXPECT_EQ(a->Players().size(), 2u);
  host->Vanish();
  NetEvent event;
  ASSERT_TRUE(WaitFor(*a, event, Kind(NetEventKind::kSessionLost)));
  ASSERT_TRUE(WaitFor(*b, event, Kind(NetEventKind::kSessionLost)));
  EXPECT_FALSE(a->InSession());
}

TEST_F(NetSessionTest, LocalPlayersCreatedAndDestroyedAreSeenByOthers) {
  auto host = Peer();
  auto member = Peer();
  uint32_t hostId = 0, memberId = 0, extra = 0;
  // Three places: the host, the member and one extra player. A further CreatePlayer must then be
  // refused as full.
  ASSERT_EQ(host->Create(Settings(3), "h", hostId), NetOutcome::kDone);
  ASSERT_EQ(member->Join(Find(*member), "c", memberId), NetOutcome::kDone);
  ASSERT_EQ(member->CreatePlayer("second", extra), NetOutcome::kDone);
  NetEvent event;
  ASSERT_TRUE(WaitFor(*host, event, [extra](const NetEvent& e) {
    return e.kind == NetEventKind::kPlayerCreated && e.player == extra;
  }));
  EXPECT_EQ(member->CreatePlayer("third", extra), NetOutcome::kFull);
  // A session can destroy only its own players, so the host's id is refused.
  EXPECT_EQ(member->DestroyPlayer(hostId), NetOutcome::kUnknownPlayer);
  uint32_t second = 0;
  // The player is looked up by its name in the member's list rather than reusing `extra`.
  for (const NetPlayer& player : member->Players())
    if (player.name == "second") second = player.id;
  ASSERT_EQ(member->DestroyPlayer(second), NetOutcome::kDone);
  ASSERT_TRUE(WaitFor(*host, event, Kind(NetEventKind::kPlayerDestroyed)));
  EXPECT_EQ(event.player, second);
}

}  // namespace
}  // namespace qm::platform

namespace qm::platform {
namespace {

// A member that sends what no member of ours would: nothing of it reaches the host's program or
// changes its session, and the honest message after it still arrives.
TEST_F(NetSessionTest, AHostileMemberChangesNothing) {
  auto host = Peer();
  auto member = Peer();
  uint32_t hostId = 0, memberId = 0;
  ASSERT_EQ(host->Create(Settings(4), "h", hostId), NetOutcome::kDone);
  ASSERT_EQ(member->Join(Find(*member), "c", memberId), NetOutcome::kDone);
  NetEvent event;
  ASSERT_TRUE(WaitFor(*host, event, Kind(NetEventKind::kPlayerCreated)));
  // Well-formed frames built with the wire encoder, sent alongside raw bytes.
  auto frame = [](const Frame& f) { return EncodeFrame(f); };
  Frame spoofed;  // data claiming to come from the host's own player
  spoofed.kind = FrameKind::kData;
  spoofed.from = hostId;
  spoofed.to = hostId;
  spoofed.payload = {6, 6, 6};
  Frame destroyHost;  // removing a player it does not own
  destroyHost.kind = FrameKind::kDestroyPlayer;
  destroyHost.id = hostId;
  Frame joinAgain;
  joinAgain.kind = FrameKind::kJoin;
  joinAgain.name = "again";
  const std::vector<std::vector<uint8_t>> hostile = {
      {},               // empty
      {0x63, 1, 2, 3},  // unknown kind
      {10, 1, 0},       // data cut short
      {3, 0, 0, 0, 0},  // a kind only the host sends
      frame(spoofed),
      frame(destroyHost),
      frame(joinAgain),
  };
  // SendRawToHost bypasses Send's checks on sender and size.
  for (const std::vector<uint8_t>& bytes : hostile) member->SendRawToHost(bytes);
  // A flood of well-formed messages, then the honest one.
  const std::vector<uint8_t> small(32, 1);
  // 5000 reliable messages of 32 bytes each, with results ignored, queued ahead of the honest one.
  for (int i = 0; i < 5000; ++i) member->Send(memberId, hostId, small, true);
  const uint8_t honest[1] = {42};
  ASSERT_EQ(member->Send(memberId, hostId, honest, true), NetOutcome::kDone);
  // Flood messages are skipped. Any other event, such as one caused by a hostile frame, ends the
  // wait early and fails the kind check that follows.
  ASSERT_TRUE(WaitFor(*host, event, [](const NetEvent& e) {
    return e.kind != NetEventKind::kMessage || e.data == std::vector<uint8_t>{42};
  }));
  EXPECT_EQ(event.kind, NetEventKind::kMessage);
  EXPECT_EQ(event.from, memberId);
  EXPECT_EQ(host->Players().size(), 2u);
  EXPECT_TRUE(host->InSession());
  // After the honest message, nothing else may be waiting in the host's queue.
  EXPECT_FALSE(host->Receive(event));
  // A message beyond the largest payload is refused before it is sent.
  const std::vector<uint8_t> oversized(kNetMaxPayload + 1);
  // The limit is checked at the sender: kNetMaxPayload + 1 bytes yields kTooLarge.
  EXPECT_EQ(member->Send(memberId, hostId, oversized, true), NetOutcome::kTooLarge);
}

}  // namespace
}  // namespace qm::platform
