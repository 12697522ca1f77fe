// The clipboard of the sdl2 backend on a real X display (run under xvfb-run, with xclip): the
// program's 8-bit text reaches other programs as UTF-8 and comes back as the same 8-bit text, and a
// clipboard holding only a picture reads as no text. X hands the text over only while the window
// that owns it answers, so the window's events are pumped while xclip reads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

#include "platform/clipboard.h"
#include "platform/window.h"

namespace qm::platform {
namespace {

void PumpMessages() {
  Message message;
  while (PeekMessage(message, true)) DispatchMessage(message);
}

// The output of a shell command, the window answering X meanwhile.
std::string OutputWhilePumping(const std::string& command) {
  auto output = std::async(std::launch::async, [command] {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[256];
      for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
      pclose(pipe);
    }
    return text;
  });
  while (output.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) PumpMessages();
  return output.get();
}

// Runs a shell command that puts something on the clipboard (xclip stays behind to serve it).
void RunPumping(const std::string& command) { OutputWhilePumping(command + " >/dev/null 2>&1; echo done"); }

class Sdl2Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    if (std::system("command -v xclip >/dev/null") != 0) GTEST_SKIP() << "xclip is not installed";
    unsetenv("QUILLMOOR_HEADLESS");
    ASSERT_EQ(InitPlatformWindowing(), WindowBackend::Sdl2);
    ASSERT_TRUE(CreateMainWindow("Quillmoor clipboard", 160, 120, nullptr));
  }
  void TearDown() override {
    DestroyMainWindow();
    ShutDownPlatformWindowing();
  }
};

TEST_F(Sdl2Clipboard, TextCrossesAsUtf8BothWays) {
  ASSERT_TRUE(SetClipboardText("caf\xE9"));
  EXPECT_EQ(OutputWhilePumping("timeout 10 xclip -o -selection clipboard"), "caf\xC3\xA9");

  RunPumping("printf 'na\\303\\257ve \\342\\202\\254' | timeout 10 xclip -i -selection clipboard");
  std::string text = "old";
  ASSERT_TRUE(GetClipboardText(text));
  EXPECT_EQ(text, "na\xEFve \x80");  // the euro sign has its CP1252 place

  ASSERT_TRUE(SetClipboardText(""));
  EXPECT_EQ(OutputWhilePumping("timeout 10 xclip -o -selection clipboard"), "");
}

TEST_F(Sdl2Clipboard, APictureAloneIsNoText) {
  RunPumping("printf '\\211PNG' | timeout 10 xclip -i -selection clipboard -t image/png");
  std::string text = "kept";
  EXPECT_FALSE(GetClipboardText(text));
  EXPECT_EQ(text, "kept");
}

}  // namespace
}  // namespace qm::platform
