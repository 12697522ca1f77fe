// The session frames and enumeration datagrams: what a peer sends comes back whole, and bytes
// that are not one well-formed frame are refused without reading past them.
#include "platform/net_wire.h"

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

TEST(NetWire, FramesRoundTrip) {
  Frame accept;
  accept.kind = FrameKind::kAccept;
  accept.id = 3;
  accept.flags = kNetFlagMigrateHost;
  accept.maxPlayers = 4;
  accept.name = "g";
  accept.instance[0] = 0xab;
  accept.players = {{1, 0, 5000, "h"}, {3, 0x0100007f, 6000, "c"}};
  const std::optional<Frame> decoded = DecodeFrame(EncodeFrame(accept));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->id, 3u);
  EXPECT_EQ(decoded->name, "g");
  EXPECT_EQ(decoded->instance[0], 0xab);
  ASSERT_EQ(decoded->players.size(), 2u);
  EXPECT_EQ(decoded->players[1].name, "c");
  EXPECT_EQ(decoded->players[1].ownerPort, 6000);

  Frame data;
  data.kind = FrameKind::kData;
  data.from = 1;
  data.to = 0;
  data.payload = {1, 2, 3};
  EXPECT_EQ(DecodeFrame(EncodeFrame(data))->payload, data.payload);
}

struct BadFrame {
  const char* name;
  std::vector<uint8_t> bytes;
};

class NetWireRefuses : public ::testing::TestWithParam<BadFrame> {};

TEST_P(NetWireRefuses, BadFrames) { EXPECT_FALSE(DecodeFrame(GetParam().bytes)); }

INSTANTIATE_TEST_SUITE_P(
    Cases, NetWireRefuses,
    ::testing::Values(BadFrame{"Empty", {}}, BadFrame{"UnknownKind", {0x63, 0, 0, 0, 0}},
                      BadFrame{"KindZero", {0}}, BadFrame{"ShortData", {10, 1, 0, 0, 0, 2}},  // "to" cut off
                      BadFrame{"NameLongerThanBytes", {1, 0x10, 0x27, 200, 0, 'a'}},  // join, name of 200
                      BadFrame{"NameBeyondTheLimit", {1, 0x10, 0x27, 0, 1}},          // join, name of 256
                      BadFrame{"TrailingBytes", {6, 1, 0, 0, 0, 9}},  // removed id and a byte more
                      BadFrame{"RejoinCountLies", {2, 0x10, 0x27, 0xff, 0xff, 0xff, 0x0f, 1, 0, 0, 0}},
                      BadFrame{"AcceptPlayerCountLies",
                               {3, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0,    0,    0,    0,   0,
                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}},
                      BadFrame{"RefuseReasonUnknown", {4, 9}}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(NetWire, EnumerationReplies) {
  EnumerationReply reply;
  reply.instance[15] = 7;
  reply.sessionPort = 5000;
  reply.players = 1;
  reply.maxPlayers = 4;
  reply.name = "g";
  const std::vector<uint8_t> bytes = EncodeEnumerationReply(reply);
  const std::optional<EnumerationReply> decoded = DecodeEnumerationReply(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->name, "g");
  EXPECT_EQ(decoded->sessionPort, 5000);
  EXPECT_EQ(decoded->instance[15], 7);
  // Every cut of a reply, and a reply with a byte more, is refused.
  for (size_t size = 0; size < bytes.size(); ++size)
    EXPECT_FALSE(DecodeEnumerationReply({bytes.data(), size})) << size;
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(DecodeEnumerationReply(longer));
  EXPECT_TRUE(IsEnumerationRequest(EncodeEnumerationRequest()));
  EXPECT_FALSE(IsEnumerationRequest(bytes));
}

}  // namespace
}  // namespace qm::platform
