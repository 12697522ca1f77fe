// The display card and memory queries answered from the display's state: TNL AVAILABLE from the
// kind of 3D device made, and the video-memory queries failing, with their own errors and the
// result kept, when no display exists.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "display/display_commands.h"
#include "display/display_state.h"
#include "resources/command_ids.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

int32_t Query(int32_t id, int32_t before = 12345) {
  ValueCell result{};
  result.i = before;
  std::array<DecodedWord, 2> words{};
  words[1].cell = &result;
  for (const CommandRegistration& row : kDisplayQueryFamily.rows) {
    if (row.id == id) {
      EXPECT_EQ(row.handler(words.data()), words.data() + 2) << id;
    }
  }
  return result.i;
}

TEST(DisplayQueriesTest, TnlAvailableAnswersTheDeviceMade) {
  const struct {
    const char* device;
    int32_t answer;
  } cases[] = {{"T&L", 1}, {"HAL", 0}, {"RGB", 0}, {"MMX", 0}, {"OTHER", 0}, {"", 0}};
  for (const auto& c : cases) {
    DeviceCaps.deviceName = c.device;
    EXPECT_EQ(Query(kCmdTnlAvailable), c.answer) << c.device;
  }
  DeviceCaps.deviceName.clear();
}

TEST(DisplayQueriesTest, VideoMemoryWithoutADisplayFails) {
  ResetDisplayState();
  ASSERT_EQ(TheDisplay.directDraw, nullptr);
  const struct {
    int32_t id;
    RuntimeErrorCode error;
  } cases[] = {{kCmdSystemTmemAvailable, 9012}, {kCmdSystemDmemAvailable, 9013}};
  for (const auto& c : cases) {
    PendingErrorCode = 0;
    EXPECT_EQ(Query(c.id, 77), 77) << c.id;
    EXPECT_EQ(PendingErrorCode, c.error) << c.id;
  }
  PendingErrorCode = 0;
}

}  // namespace
}  // namespace qm
