// The session layer on loopback, between two session objects of one process (each with its own
// service thread, as two programs would have): an empty poll, the round trip of an integer message
// and its answer, 1,000 small messages sent in one frame, a 1.2 MB message, and how long a session
// enumeration blocks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "platform/net_session.h"

namespace qm::platform {
namespace {

struct Pair {
  std::unique_ptr<NetSession> host, member;
  uint32_t hostId = 0, memberId = 0;
  NetTimeouts timeouts;

  bool Open() {
    timeouts.enumerationPort = FindFreeUdpPort();
    timeouts.enumerateMs = 500;
    host = NetSession::Open(timeouts, nullptr);
    member = NetSession::Open(timeouts, nullptr);
    if (host == nullptr || member == nullptr) return false;
    NetSessionSettings settings;
    settings.name = "bench";
    settings.maxPlayers = 4;
    if (host->Create(settings, "h", hostId) != NetOutcome::kDone) return false;
    std::vector<NetSessionListing> found;
    member->Enumerate("127.0.0.1", found);
    return !found.empty() && member->Join(found.front(), "c", memberId) == NetOutcome::kDone;
  }
};

// The next message; false after 10 s without one.
bool Next(NetSession& session, NetEvent& event) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (session.Receive(event) && event.kind == NetEventKind::kMessage) return true;
  }
  return false;
}

void BM_EmptyPoll(benchmark::State& state) {
  Pair pair;
  if (!pair.Open()) return state.SkipWithError("no session on loopback");
  NetEvent event;
  while (pair.member->Receive(event)) {
  }
  for (auto _ : state) benchmark::DoNotOptimize(pair.member->Receive(event));
}
BENCHMARK(BM_EmptyPoll);

void BM_IntegerRoundTrip(benchmark::State& state) {
  Pair pair;
  if (!pair.Open()) return state.SkipWithError("no session on loopback");
  const uint8_t message[12] = {1, 0, 0, 0, 4, 0, 0, 0, 42, 0, 0, 0};
  NetEvent event;
  for (auto _ : state) {
    pair.member->Send(pair.memberId, pair.hostId, message, false);
    if (!Next(*pair.host, event)) return state.SkipWithError("lost");
    pair.host->Send(pair.hostId, pair.memberId, message, false);
    if (!Next(*pair.member, event)) return state.SkipWithError("lost");
  }
}
BENCHMARK(BM_IntegerRoundTrip)->UseRealTime();

void BM_ThousandSmallMessages(benchmark::State& state) {
  Pair pair;
  if (!pair.Open()) return state.SkipWithError("no session on loopback");
  const uint8_t message[12] = {1, 0, 0, 0, 4, 0, 0, 0, 42, 0, 0, 0};
  NetEvent event;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) pair.host->Send(pair.hostId, pair.memberId, message, true);
    for (int i = 0; i < 1000; ++i)
      if (!Next(*pair.member, event)) return state.SkipWithError("lost");
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ThousandSmallMessages)->UseRealTime();

void BM_BitmapSizedMessage(benchmark::State& state) {
  Pair pair;
  if (!pair.Open()) return state.SkipWithError("no session on loopback");
  const std::vector<uint8_t> message(640 * 480 * 4 + 20, 7);
  NetEvent event;
  for (auto _ : state) {
    pair.host->Send(pair.hostId, pair.memberId, message, true);
    if (!Next(*pair.member, event)) return state.SkipWithError("lost");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(message.size()));
}
BENCHMARK(BM_BitmapSizedMessage)->UseRealTime();

// With the default timeout, as PERFORM CHECKLIST FOR NET SESSIONS blocks for the empty address.
void BM_SessionsChecklistBlocks(benchmark::State& state) {
  NetTimeouts timeouts;
  timeouts.enumerationPort = FindFreeUdpPort();
  auto session = NetSession::Open(timeouts, nullptr);
  if (session == nullptr) return state.SkipWithError("no network library");
  for (auto _ : state) {
    std::vector<NetSessionListing> found;
    session->Enumerate("", found);
  }
}
BENCHMARK(BM_SessionsChecklistBlocks)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace qm::platform

BENCHMARK_MAIN();
