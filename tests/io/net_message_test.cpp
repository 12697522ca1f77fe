// Net messages from peers: what may be queued, and what the current message's readers make of
// payloads that are short or carry no terminator.
#include "io/net_message.h"

#include <gtest/gtest.h>

#include "io/net_system.h"
#include "runtime/frame_services.h"
#include "runtime/memblock_layouts.h"
#include "runtime/memblocks.h"
#include "runtime/runtime_errors.h"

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

// A display at 16 bits that records the pictures handed to it.
class PictureRecorder : public DisplayServices {
 public:
  int DisplayDepth() override { return 16; }
  bool MakeImageFromMemblock(const Memblock& block, int32_t number) override {
    return Record(block, number, 5);
  }
  bool MakeBitmapFromMemblock(const Memblock& block, int32_t number) override {
    return Record(block, number, 6);
  }
  int32_t calls = 0, lastType = 0, lastNumber = 0;
  uint32_t lastSize = 0;

 private:
  bool Record(const Memblock& block, int32_t number, int32_t type) {
    ++calls;
    lastType = type;
    lastNumber = number;
    lastSize = block.size;
    return true;
  }
};

std::vector<uint8_t> Picture(uint32_t width, uint32_t height, uint32_t depth, size_t pixelBytes) {
  std::vector<uint8_t> bytes(12 + pixelBytes, 0x5a);
  PutLayoutWord(bytes.data(), width);
  PutLayoutWord(bytes.data() + 4, height);
  PutLayoutWord(bytes.data() + 8, depth);
  return bytes;
}

struct PeerPictureCase {
  const char* name;
  std::vector<uint8_t> payload;
};

class PeerPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Services().display;
    Services().display = &recorder_;
    ResetRuntimeErrorState();
  }
  void TearDown() override {
    Services().display = saved_;
    ResetRuntimeErrorState();
    FreeNetMessagePayload();
    ClearMemblocks();
  }
  PictureRecorder recorder_;

 private:
  DisplayServices* saved_ = nullptr;
};

class PeerPicture : public PeerPictureTest, public ::testing::WithParamInterface<PeerPictureCase> {};

// A peer's picture that does not hold what its header claims never reaches the display: a warning,
// nothing made, the transfer block left empty.
TEST_P(PeerPicture, ThatLiesIsRefusedWithAWarning) {
  TakeNetMessage(Received(kNetBitmap, GetParam().payload));
  EXPECT_FALSE(ReceiveNetPicture(2, 1000));
  EXPECT_EQ(recorder_.calls, 0);
  EXPECT_EQ(PendingErrorCode, kErrorMemblockRange);
  EXPECT_EQ(PendingErrorIsWarning, 1);
  EXPECT_EQ(MemblockEntry(kTransferMemblock)->data, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, PeerPicture,
                         ::testing::Values(PeerPictureCase{"MorePixelsThanBytes", Picture(64, 64, 16, 100)},
                                           PeerPictureCase{"HugeSides",
                                                           Picture(0xffffffffu, 0xffffffffu, 16, 8)},
                                           PeerPictureCase{"ZeroWidth", Picture(0, 4, 16, 8)},
                                           PeerPictureCase{"OtherDepth", Picture(2, 2, 32, 16)},
                                           PeerPictureCase{"HeaderCut", {1, 0, 0, 0, 1, 0}}),
                         [](const auto& testCase) { return testCase.param.name; });

TEST_F(PeerPictureTest, ThatIsWholeIsMadeThroughTheTransferBlock) {
  TakeNetMessage(Received(kNetImage, Picture(4, 2, 16, 16)));
  EXPECT_TRUE(ReceiveNetPicture(9, 500));
  EXPECT_EQ(recorder_.calls, 1);
  EXPECT_EQ(recorder_.lastType, 5);
  EXPECT_EQ(recorder_.lastNumber, 9);
  EXPECT_EQ(recorder_.lastSize, 28u);
  EXPECT_EQ(PendingErrorCode, 0);
  EXPECT_EQ(MemblockEntry(kTransferMemblock)->data, nullptr);  // freed once made
}

// A sound subsystem that records the sounds handed to it.
class SoundRecorder : public SoundServices {
 public:
  bool MakeSoundFromMemblock(const Memblock& block, int32_t number) override {
    ++calls;
    lastNumber = number;
    lastSize = block.size;
    return true;
  }
  int32_t calls = 0, lastNumber = 0;
  uint32_t lastSize = 0;
};

// A peer's sound is taken only with 8 or 16 bits and whole samples; else a warning and nothing made.
TEST(PeerSound, IsCheckedBeforeTheSoundIsMade) {
  SoundRecorder recorder;
  SoundServices* saved = Services().sound;
  Services().sound = &recorder;
  ResetRuntimeErrorState();
  TakeNetMessage(Received(kNetSound, Picture(12, 22050, 1, 2)));  // 12 bits per sample
  EXPECT_FALSE(ReceiveNetSound(3, 3000));
  EXPECT_EQ(recorder.calls, 0);
  EXPECT_EQ(PendingErrorCode, kErrorMemblockRange);
  ResetRuntimeErrorState();
  TakeNetMessage(Received(kNetSound, Picture(8, 22050, 5, 5)));
  EXPECT_TRUE(ReceiveNetSound(3, 3000));
  EXPECT_EQ(recorder.calls, 1);
  EXPECT_EQ(recorder.lastNumber, 3);
  EXPECT_EQ(recorder.lastSize, 17u);
  EXPECT_EQ(MemblockEntry(kTransferMemblock)->data, nullptr);
  Services().sound = saved;
  FreeNetMessagePayload();
}

// A 3D engine that records the meshes handed to it.
class MeshRecorder : public Engine3DServices {
 public:
  bool MakeMeshFromMemblock(const Memblock& block, int32_t number) override {
    ++calls;
    lastNumber = number;
    lastSize = block.size;
    return true;
  }
  int32_t calls = 0, lastNumber = 0;
  uint32_t lastSize = 0;
};

// A mesh of 3 vertices and normals with one triangle whose last corner names vertex `last`.
std::vector<uint8_t> Triangle(uint32_t last) {
  std::vector<uint8_t> bytes(MeshLayoutSize(3, 3, 7), 0);
  const uint32_t header[8] = {3, 32, 3, 68, 1, 104, 7, 132};
  for (int i = 0; i < 8; ++i) PutLayoutWord(bytes.data() + 4 * i, header[i]);
  const uint32_t face[7] = {3, 0, 0, 1, 1, last, 2};
  for (int i = 0; i < 7; ++i) PutLayoutWord(bytes.data() + 104 + 4 * i, face[i]);
  return bytes;
}

// A peer's mesh is taken only when every face lies inside its arrays; else a warning and nothing made.
TEST(PeerMesh, IsCheckedBeforeTheMeshIsMade) {
  MeshRecorder recorder;
  Engine3DServices* saved = Services().engine3d;
  Services().engine3d = &recorder;
  ResetRuntimeErrorState();
  TakeNetMessage(Received(kNetMesh, Triangle(3)));
  EXPECT_FALSE(ReceiveNetMesh(4, 7000));
  EXPECT_EQ(recorder.calls, 0);
  EXPECT_EQ(PendingErrorCode, kErrorMemblockRange);
  EXPECT_EQ(PendingErrorIsWarning, 1);
  ResetRuntimeErrorState();
  std::vector<uint8_t> cut = Triangle(2);
  cut.resize(cut.size() - 1);  // one byte short of its texture coordinates
  TakeNetMessage(Received(kNetMesh, cut));
  EXPECT_FALSE(ReceiveNetMesh(4, 7000));
  EXPECT_EQ(recorder.calls, 0);
  ResetRuntimeErrorState();
  TakeNetMessage(Received(kNetMesh, Triangle(2)));
  EXPECT_TRUE(ReceiveNetMesh(4, 7000));
  EXPECT_EQ(recorder.calls, 1);
  EXPECT_EQ(recorder.lastNumber, 4);
  EXPECT_EQ(recorder.lastSize, MeshLayoutSize(3, 3, 7));
  EXPECT_EQ(PendingErrorCode, 0);
  EXPECT_EQ(MemblockEntry(kTransferMemblock)->data, nullptr);
  Services().engine3d = saved;
  FreeNetMessagePayload();
}

}  // namespace
}  // namespace qm
