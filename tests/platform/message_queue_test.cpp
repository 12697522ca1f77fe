/*
 * Exercises the windowing layer through its headless backend. Headless helpers script key, mouse
 * and window events into the queue that PostMessage also fills. The tests read that queue back
 * with PeekMessage, TranslateMessage and DispatchMessage as a message loop would. MessageQueueTest
 * resets the headless platform around each test and clears gDispatched, so each test starts from a
 * fresh state. RecordingProc logs dispatched messages so tests can check their order and
 * parameters. Other tests cover asynchronous key state, mouse motion totals, the queue limit, the
 * in-memory clipboard, message boxes and backend selection.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/headless/scripted_input.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "platform/window_system.h"

namespace qm::platform {
namespace {

namespace headless = qm::platform::headless;

// Builds a message with only id and wParam set; the other fields keep Message's defaults.
Message Posted(uint32_t id, uint64_t wParam = 0) {
  Message message;
  message.id = id;
  message.wParam = wParam;
  return message;
}

// Every message waiting, read with remove, as (id, wParam) pairs; translated like a message loop.
std::vector<std::pair<uint32_t, uint64_t>> DrainTranslating() {
  std::vector<std::pair<uint32_t, uint64_t>> seen;
  Message message;
  while (PeekMessage(message, true)) {
    seen.emplace_back(message.id, message.wParam);
    // Stops at a quit without translating it, leaving anything behind it in the queue.
    if (message.id == kMsgQuit) break;
    // Translation is what produces the character message after a key-down; the expected orders
    // below show it arriving before the key-up.
    TranslateMessage(message);
  }
  return seen;
}

// RecordingProc takes no context argument, so it records into this global, which SetUp clears.
std::vector<Message> gDispatched;
int64_t RecordingProc(const Message& message) {
  gDispatched.push_back(message);
  // Passing the message on keeps default handling; the close test relies on a quit following the
  // dispatch of kMsgClose here.
  return DefaultWindowProc(message);
}

class MessageQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::ResetHeadlessPlatform();
    gDispatched.clear();
  }
  void TearDown() override { headless::ResetHeadlessPlatform(); }
};

TEST_F(MessageQueueTest, MessagesComeBackInTheOrderPosted) {
  // wParam carries the posting order so the drain can check it.
  for (uint64_t i = 1; i <= 5; ++i) PostMessage(Posted(kMsgPaint, i));
  Message peeked;
  ASSERT_TRUE(PeekMessage(peeked, false));
  EXPECT_EQ(peeked.wParam, 1u);  // peeking without remove leaves it
  std::vector<uint64_t> order;
  Message message;
  while (PeekMessage(message, true)) order.push_back(message.wParam);
  EXPECT_EQ(order, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
}

TEST_F(MessageQueueTest, QuitComesAfterWaitingMessagesAndOnlyOnce) {
  PostMessage(Posted(kMsgPaint, 1));
  PostQuitMessage(3);
  PostQuitMessage(4);  // a second request changes only the exit code
  // A message posted after the quit request still comes first: the quit waits until the queue is
  // otherwise empty.
  PostMessage(Posted(kMsgPaint, 2));
  Message message;
  ASSERT_TRUE(PeekMessage(message, true));
  EXPECT_EQ(message.wParam, 1u);
  ASSERT_TRUE(PeekMessage(message, true));
  EXPECT_EQ(message.wParam, 2u);
  ASSERT_TRUE(PeekMessage(message, false));
  EXPECT_EQ(message.id, kMsgQuit);
  ASSERT_TRUE(PeekMessage(message, true));
  EXPECT_EQ(message.id, kMsgQuit);
  EXPECT_EQ(message.wParam, 4u);
  // Once the quit is removed the queue is empty, so the second request added no second quit.
  EXPECT_FALSE(PeekMessage(message, true));
}

// A pump inside the running loop (as INKEY$ does in SYNC ON) meets the quit that ESC caused,
// stops and posts it again: the outer loop must then see exactly one quit.
TEST_F(MessageQueueTest, QuitPostedDuringAPumpIsSeenOnceByTheOuterLoop) {
  // The procedure posts a quit on ESC; DispatchMessage in the inner pump is what calls it.
  ASSERT_TRUE(CreateMainWindow("Quillmoor Editor", 640, 480, [](const Message& message) -> int64_t {
    if (message.id == kMsgKeyDown && message.wParam == kVkEscape) PostQuitMessage(0);
    return 0;
  }));
  headless::ScriptKeyPress(kVkEscape);
  headless::ScriptTypeText("x");

  Message message;
  while (PeekMessage(message, true)) {  // the inner pump
    if (message.id == kMsgQuit) {
      // Reposting keeps the quit for the outer loop, and because a repeated request only updates
      // the exit code, the outer loop finds exactly one quit.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    TranslateMessage(message);
    DispatchMessage(message);
  }
  int quits = 0;
  while (PeekMessage(message, true)) quits += message.id == kMsgQuit;  // the outer loop
  EXPECT_EQ(quits, 1);
}

TEST_F(MessageQueueTest, ScriptedLetterGivesKeyDownThenItsCharacter) {
  headless::ScriptTypeText("a");
  // 0x41 is the key code of A. The character 97 is lowercase because no shift is held.
  EXPECT_EQ(DrainTranslating(), (std::vector<std::pair<uint32_t, uint64_t>>{
                                    {kMsgKeyDown, 0x41}, {kMsgChar, 97}, {kMsgKeyUp, 0x41}}));
}

// One key press and the character code expected from translating it; name labels the test.
struct TypedCase {
  const char* name;
  int key;
  uint64_t character;
};

// Test names and messages show the case's name rather than its bytes.
void PrintTo(const TypedCase& c, std::ostream* out) { *out << c.name; }

class TypedKeyTest : public MessageQueueTest, public ::testing::WithParamInterface<TypedCase> {};

// Only the key-down and the character are compared; the third message is counted but not checked.
TEST_P(TypedKeyTest, KeyPressTypesItsEightBitCode) {
  headless::ScriptKeyPress(GetParam().key);
  auto seen = DrainTranslating();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (std::pair<uint32_t, uint64_t>{kMsgKeyDown, static_cast<uint64_t>(GetParam().key)}));
  // Control keys give their control code, and a letter without shift gives lowercase, as Q gives
  // q.
  EXPECT_EQ(seen[1], (std::pair<uint32_t, uint64_t>{kMsgChar, GetParam().character}));
}

INSTANTIATE_TEST_SUITE_P(Keys, TypedKeyTest,
                         ::testing::Values(TypedCase{"backspace", kVkBack, 8}, TypedCase{"tab", kVkTab, 9},
                                           TypedCase{"enter", kVkReturn, 13},
                                           TypedCase{"escape", kVkEscape, 27},
                                           TypedCase{"space", kVkSpace, 32}, TypedCase{"digit", '7', '7'},
                                           TypedCase{"letter", 'Q', 'q'}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(MessageQueueTest, KeysWithoutCharactersTypeNothing) {
  headless::ScriptKeyPress(kVkF12);
  headless::ScriptKeyPress(kVkLeft);
  // Function and arrow keys still queue key messages but never a character message.
  for (const auto& [id, wParam] : DrainTranslating()) EXPECT_NE(id, kMsgChar) << wParam;
}

TEST_F(MessageQueueTest, TypedTextKeepsEveryCharacterInOrder) {
  // Each byte of the string comes back as one character message with the same value, including a
  // byte above 127, backspace and carriage return.
  headless::ScriptTypeText("Hi 9\xE9\b\r");
  std::vector<uint64_t> characters;
  for (const auto& [id, wParam] : DrainTranslating())
    if (id == kMsgChar) characters.push_back(wParam);
  EXPECT_EQ(characters, (std::vector<uint64_t>{'H', 'i', ' ', '9', 0xE9, 8, 13}));
}

TEST_F(MessageQueueTest, ShiftMakesLettersUpperCase) {
  // Shift is held across the first press, making it uppercase, and released before the second,
  // which is lowercase.
  headless::ScriptKeyDown(kVkShift);
  headless::ScriptKeyPress('B');
  headless::ScriptKeyUp(kVkShift);
  headless::ScriptKeyPress('B');
  std::vector<uint64_t> characters;
  for (const auto& [id, wParam] : DrainTranslating())
    if (id == kMsgChar) characters.push_back(wParam);
  EXPECT_EQ(characters, (std::vector<uint64_t>{'B', 'b'}));
}

TEST_F(MessageQueueTest, CloseRequestBecomesQuitAndKeepsTheWindow) {
  ASSERT_TRUE(CreateMainWindow("Quillmoor Editor", 640, 480, RecordingProc));
  // The close arrives as kMsgClose. Dispatching it yields a quit, while the window stays.
  headless::ScriptCloseRequest();
  Message message;
  ASSERT_TRUE(PeekMessage(message, true));
  EXPECT_EQ(message.id, kMsgClose);
  DispatchMessage(message);
  ASSERT_TRUE(PeekMessage(message, true));
  EXPECT_EQ(message.id, kMsgQuit);
  EXPECT_TRUE(MainWindowExists());
}

TEST_F(MessageQueueTest, WindowEventsArriveWithTheirParameters) {
  ASSERT_TRUE(CreateMainWindow("t", 640, 480, RecordingProc));
  // Events come back in script order, except that the second mouse move replaces the first while
  // it is still queued, leaving one kMsgMouseMove.
  headless::ScriptActivation(false);
  headless::ScriptWindowMove(-5, 20);
  headless::ScriptWindowResize(800, 600);
  headless::ScriptPaint();
  headless::ScriptMouseMove(1, 1);
  headless::ScriptMouseMove(10, 12);  // replaces the move still waiting
  headless::ScriptMouseButton(headless::MouseButton::Right, true, 10, 12);
  headless::ScriptMouseWheel(-1);
  headless::ScriptActivation(true);
  Message message;
  while (PeekMessage(message, true)) DispatchMessage(message);

  std::vector<uint32_t> ids;
  for (const Message& m : gDispatched) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{kMsgActivate, kMsgMove, kMsgSize, kMsgPaint, kMsgMouseMove,
                                        kMsgRButtonDown, kMsgMouseWheel, kMsgActivate}));
  EXPECT_EQ(gDispatched[0].wParam, kActivateInactive);
  // Position and size are packed into lParam and read back with PointX and PointY; a negative x
  // survives the packing.
  EXPECT_EQ(PointX(gDispatched[1].lParam), -5);
  EXPECT_EQ(PointY(gDispatched[1].lParam), 20);
  EXPECT_EQ(PointX(gDispatched[2].lParam), 800);
  EXPECT_EQ(PointY(gDispatched[2].lParam), 600);
  EXPECT_EQ(PointX(gDispatched[4].lParam), 10);
  EXPECT_EQ(gDispatched[5].wParam & kMouseButtonRight, kMouseButtonRight);
  // One notch down gives minus kWheelDeltaPerNotch in the wheel field of wParam.
  EXPECT_EQ(WheelDelta(gDispatched[6].wParam), -kWheelDeltaPerNotch);
  EXPECT_EQ(gDispatched[7].wParam, kActivateActive);
}

TEST_F(MessageQueueTest, WindowLifecycle) {
  // The injected failure affects only the next create. The retry succeeds, and a second window is
  // refused while one exists.
  headless::FailNextWindowCreate();
  EXPECT_FALSE(CreateMainWindow("t", 640, 480, RecordingProc));
  ASSERT_TRUE(CreateMainWindow("Quillmoor Editor", 640, 480, RecordingProc));
  EXPECT_FALSE(CreateMainWindow("second", 640, 480, RecordingProc));
  SetMainWindowTitle("Quillmoor Editor 2");
  SetMainWindowPlacement(10, 20, 320, 240);
  EXPECT_EQ(headless::Window().title, "Quillmoor Editor 2");
  EXPECT_EQ(headless::Window().width, 320);
  // Destroying sends kMsgDestroy through the procedure. It is the only message recorded, so the
  // title and placement changes dispatched nothing.
  DestroyMainWindow();
  EXPECT_FALSE(MainWindowExists());
  ASSERT_EQ(gDispatched.size(), 1u);
  EXPECT_EQ(gDispatched[0].id, kMsgDestroy);
  EXPECT_EQ(DispatchMessage(Posted(kMsgPaint)), 0);  // no window procedure any more
  EXPECT_EQ(gDispatched.size(), 1u);
}

// Key state is kept apart from the queue. A held key gives a negative value. A key pressed and
// released since the last query gives 1 once. Codes outside the key range give 0.
TEST_F(MessageQueueTest, AsyncStateFollowsInputNotTheQueue) {
  headless::ScriptKeyDown(kVkF12);
  EXPECT_LT(GetAsyncKeyState(kVkF12), 0);  // held, though the key-down is still in the queue
  EXPECT_LT(GetAsyncKeyState(kVkF12), 0);
  headless::ScriptKeyUp(kVkF12);
  EXPECT_EQ(GetAsyncKeyState(kVkF12), 0);
  headless::ScriptKeyPress(kVkEscape);
  EXPECT_EQ(GetAsyncKeyState(kVkEscape), 1);  // pressed since the last query, not held
  EXPECT_EQ(GetAsyncKeyState(kVkEscape), 0);
  EXPECT_EQ(GetAsyncKeyState(-1), 0);
  EXPECT_EQ(GetAsyncKeyState(4096), 0);
  Message message;
  int messages = 0;
  while (PeekMessage(message, true)) ++messages;
  // The F12 down and up and the ESC press's down and up are all still queued, four messages, none
  // of them translated.
  EXPECT_EQ(messages, 4);
}

TEST_F(MessageQueueTest, ScriptedHoldsEndByQueryCountOrByTime) {
  // A hold for two queries answers pressed twice, then released.
  headless::HoldKeyForQueries(kVkEscape, 2);
  EXPECT_NE(GetAsyncKeyState(kVkEscape), 0);
  EXPECT_NE(GetAsyncKeyState(kVkEscape), 0);
  EXPECT_EQ(GetAsyncKeyState(kVkEscape), 0);

  // The manual clock starts at 1000 and SleepMs advances it, so the hold until 1050 ends after
  // five 10 ms sleeps and the clock reads exactly 1050; polls caps the loop in case the hold never
  // ends.
  ManualClock clock(1000);
  Clock* previous = InstallClock(&clock);
  headless::HoldKeyUntil(kVkF11, 1050);
  int polls = 0;
  while (GetAsyncKeyState(kVkF11) != 0 && polls < 1000) {
    SleepMs(10);
    ++polls;
  }
  EXPECT_EQ(clock.Milliseconds(), 1050u);
  // Puts back the clock that InstallClock returned as the earlier one.
  InstallClock(previous);

  // SetKeyHeld holds until told otherwise, with no count or deadline.
  headless::SetKeyHeld(kVkShift, true);
  EXPECT_LT(GetAsyncKeyState(kVkShift), 0);
  headless::SetKeyHeld(kVkShift, false);
  EXPECT_EQ(GetAsyncKeyState(kVkShift), 0);
}

// EitherKeyDownOrPressed makes GetAsyncKeyState's queries, in order, up to the first key found:
// scripted holds count the same queries, and the second key's press or hold is left for the next
// call when the first key answers. Keys at rest answer false however often they are asked.
TEST_F(MessageQueueTest, EitherKeyDownOrPressedQueriesAsTwoKeyStateCallsWould) {
  struct Case {
    const char* what;
    std::function<void()> script;
    std::vector<bool> answers;  // of successive calls for F11 then F12
  };
  // Each case resets the headless state and scripts its input; answers lists successive results
  // for F11 then F12. In the third case the first call uses F11's single query, so F12 is asked
  // only on the second call, and the third call finds both keys up.
  const Case cases[] = {
      {"keys at rest", [] {}, {false, false}},
      {"F11 held for two queries", [] { headless::HoldKeyForQueries(kVkF11, 2); }, {true, true, false}},
      {"F12 asked only when F11 is up",
       [] {
         headless::HoldKeyForQueries(kVkF11, 1);
         headless::HoldKeyForQueries(kVkF12, 1);
       },
       {true, true, false}},
      {"a press of F12 since the last query", [] { headless::ScriptKeyPress(kVkF12); }, {true, false}},
      {"F11 held until released", [] { headless::SetKeyHeld(kVkF11, true); }, {true, true, true}},
      {"another key's press (the last case)", [] { headless::ScriptKeyPress(kVkEscape); }, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    headless::ResetHeadlessPlatform();
    c.script();
    for (const bool answer : c.answers) EXPECT_EQ(EitherKeyDownOrPressed(kVkF11, kVkF12), answer);
  }
  EXPECT_EQ(GetAsyncKeyState(kVkEscape), 1) << "the last case's press is left for the key's own query";
}

// Holding generic Shift is reported on the generic code and the left side, not the right. The left
// mouse button has a key code and state too.
TEST_F(MessageQueueTest, ModifierSidesAndMouseButtonsHaveAsyncState) {
  headless::ScriptKeyDown(kVkShift);
  headless::ScriptMouseButton(headless::MouseButton::Left, true, 0, 0);
  EXPECT_LT(GetAsyncKeyState(kVkShift), 0);
  EXPECT_LT(GetAsyncKeyState(kVkLShift), 0);
  EXPECT_EQ(GetAsyncKeyState(kVkRShift), 0);
  EXPECT_LT(GetAsyncKeyState(kVkLButton), 0);
}

// Relative motion from the positions the mouse messages carry, whether or not anyone reads the
// messages: the first position only sets where motion starts, a move that replaces one still
// waiting in the queue still counts, and the wheel turns in units of 120 a notch.
TEST_F(MessageQueueTest, MouseMotionFollowsTheMouseMessages) {
  struct Step {
    void (*script)();
    int dx, dy, wheel;
  };
  // Step two: the moves to (110,95) and (130,90) from (100,100) add up to dx 30 and dy -10, though
  // the first is replaced in the queue. Step three: the press at (120,90) moves -10 in x. Step
  // four: 2 and -5 notches sum to -3 × 120 = -360. The last step shows motion is cleared once
  // taken.
  const Step steps[] = {
      {[] { headless::ScriptMouseMove(100, 100); }, 0, 0, 0},
      {[] {
         headless::ScriptMouseMove(110, 95);
         headless::ScriptMouseMove(130, 90);
       },
       30, -10, 0},
      {[] { headless::ScriptMouseButton(headless::MouseButton::Left, true, 120, 90); }, -10, 0, 0},
      {[] {
         headless::ScriptMouseWheel(2);
         headless::ScriptMouseWheel(-5);
       },
       0, 0, -360},
      // Moving the system pointer is no motion: the next move counts from where it was put.
      {[] {
         MoveSystemPointer(300, 200);
         headless::ScriptMouseMove(305, 190);
       },
       5, -10, 0},
      {[] {}, 0, 0, 0},
  };
  for (const Step& step : steps) {
    step.script();
    const MouseMotion motion = TakeMouseMotion();
    EXPECT_EQ(motion.dx, step.dx);
    EXPECT_EQ(motion.dy, step.dy);
    EXPECT_EQ(motion.wheel, step.wheel);
  }
  // The headless window keeps the position MoveSystemPointer set, not the later scripted move to
  // 305,190.
  EXPECT_EQ(headless::Window().pointerX, 300);
  EXPECT_EQ(headless::Window().pointerY, 200);
  // A fine-grained wheel's part of a notch counts as it comes.
  Message wheel;
  wheel.id = kMsgMouseWheel;
  // The wheel amount sits in the high 16 bits of wParam; 60 is half of the 120 in a notch.
  wheel.wParam = static_cast<uint64_t>(static_cast<uint16_t>(60)) << 16;
  DeliverInputMessage(wheel);
  EXPECT_EQ(TakeMouseMotion().wheel, 60);
  DeliverInputMessage(wheel);
  DeliverInputMessage(wheel);
  // Two more halves give 120, so partial amounts are summed rather than rounded to whole notches.
  EXPECT_EQ(TakeMouseMotion().wheel, 120);
}

TEST_F(MessageQueueTest, FullQueueRefusesMoreMessages) {
  // Exactly kMessageQueueLimit posts are accepted; the next one returns false.
  for (int i = 0; i < kMessageQueueLimit; ++i) ASSERT_TRUE(PostMessage(Posted(kMsgPaint)));
  EXPECT_FALSE(PostMessage(Posted(kMsgPaint)));
}

TEST_F(MessageQueueTest, ClipboardKeepsEightBitTextInMemory) {
  std::string text = "unchanged";
  // With nothing set yet, the read fails and leaves the string untouched.
  EXPECT_FALSE(GetClipboardText(text));
  EXPECT_EQ(text, "unchanged");
  ASSERT_TRUE(SetClipboardText("Line Number:12\r\nCaf\xE9"));
  ASSERT_TRUE(GetClipboardText(text));
  EXPECT_EQ(text, "Line Number:12\r\nCaf\xE9");
  // An unusable clipboard makes both set and get fail.
  headless::SetClipboardUsable(false);
  EXPECT_FALSE(SetClipboardText("x"));
  EXPECT_FALSE(GetClipboardText(text));
}

TEST_F(MessageQueueTest, MessageBoxGoesToStderr) {
  ::testing::internal::CaptureStderr();
  // The headless box prints the title, ': ', the text and a newline to stderr, and also records
  // the box.
  ShowMessageBox("Error In Program", "System Error : 10001");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error In Program: System Error : 10001\n");
  ASSERT_EQ(headless::ShownMessageBoxes().size(), 1u);
  EXPECT_EQ(headless::ShownMessageBoxes()[0].title, "Error In Program");
}

TEST(PlatformWindowing, HeadlessIsChosenWhenAsked) {
  // The variable stays set for the rest of the process; ShutDownPlatformWindowing ends the
  // windowing started here.
  setenv("QUILLMOOR_HEADLESS", "1", 1);
  EXPECT_EQ(InitPlatformWindowing(), WindowBackend::Headless);
  EXPECT_EQ(CurrentWindowBackend(), WindowBackend::Headless);
  ShutDownPlatformWindowing();
}

}  // namespace
}  // namespace qm::platform
