// Net messages from peers: what may be queued, and what the current message's readers make of
// payloads that are short or carry no terminator.
#include "io/net_message.h"

#include <gtest/gtest.h>

#include "io/net_system.h"

namespace qm {
namespace {

struct QueueCase {
  const char* name;
  std::vector<uint8_t> bytes;
  bool queued;
};

class NetMessageQueue : public ::testing::TestWithParam<QueueCase> {};

TEST_P(NetMessageQueue, OnlyWholeMessagesAreQueued) {
  EXPECT_EQ(NetSystem::WellFormed(GetParam().bytes), GetParam().queued);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetMessageQueue,
    ::testing::Values(QueueCase{"FourBytes", {1, 0, 0, 0}, false},
                      QueueCase{"HeaderOnly", {3, 0, 0, 0, 0, 0, 0, 0}, true},
                      QueueCase{"SizeClaimsMore", {1, 0, 0, 0, 8, 0, 0, 0, 42, 0, 0, 0}, false},
                      QueueCase{"SizeClaimsLess", {1, 0, 0, 0, 2, 0, 0, 0, 42, 0, 0, 0}, false},
                      QueueCase{"SizeHuge", {6, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f, 1}, false},
                      QueueCase{"Integer", {1, 0, 0, 0, 4, 0, 0, 0, 42, 0, 0, 0}, true}),
    [](const auto& testCase) { return testCase.param.name; });

NetQueuedMessage Received(int32_t type, std::vector<uint8_t> payload) {
  return {BuildNetMessage(type, payload), 7, 1};
}

TEST(NetCurrentMessage, PeerPayloadsAreReadWithinTheirBytes) {
  TakeNetMessage(Received(kNetInteger, {42, 0, 0, 0}));
  EXPECT_EQ(NetMessageInteger(), 42);
  EXPECT_EQ(NetMessageFloat(), 0.0f);  // not a float message
  TakeNetMessage(Received(kNetInteger, {42, 0}));
  EXPECT_EQ(NetMessageInteger(), 0);  // fewer than 4 bytes
  TakeNetMessage(Received(kNetFloat, {0, 0, 0xc0, 0x3f}));
  EXPECT_EQ(NetMessageFloat(), 1.5f);
  TakeNetMessage(Received(kNetText, {'a', 'b', 0, 'c'}));
  EXPECT_EQ(NetMessageText(), "ab");
  TakeNetMessage(Received(kNetText, {'a', 'b', 'c'}));  // no terminator
  EXPECT_EQ(NetMessageText(), "abc");
  TakeNetMessage(Received(kNetText, {0}));
  EXPECT_EQ(NetMessageText(), "");
  TakeNetMessage(Received(kNetBitmap, std::vector<uint8_t>(100, 1)));
  EXPECT_EQ(NetCurrentMessage.payload.size(), 100u);
  EXPECT_EQ(NetMessageText(), "");  // a bitmap is no text
  TakeNetMessage(Received(99, {1, 2, 3}));
  EXPECT_TRUE(NetCurrentMessage.payload.empty());  // an unknown type holds nothing
  FreeNetMessagePayload();
}

TEST(NetPlayerNumbers, AnUnknownIdGetsTheLowestFreeNumberOnce) {
  ClearNetPlayerIds();
  EXPECT_EQ(NetPlayerNumberFromId(1), 1);
  EXPECT_EQ(NetPlayerNumberFromId(500), 2);
  EXPECT_EQ(NetPlayerNumberFromId(500), 2);
  NetPlayerIds[1] = 0;
  EXPECT_EQ(NetPlayerNumberFromId(77), 1);
  for (uint32_t id = 1000; id < 1000 + kNetPlayerNumbers; ++id) NetPlayerNumberFromId(id);
  EXPECT_EQ(NetPlayerNumberFromId(5), -1);  // every number taken
  ClearNetPlayerIds();
}

}  // namespace
}  // namespace qm
