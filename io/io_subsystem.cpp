// The io subsystem's record.
#include "io/io_subsystem.h"

#include "io/force_feedback.h"
#include "io/ftp_session.h"
#include "io/input_state.h"
#include "io/io_commands.h"
#include "io/joystick_state.h"
#include "io/open_file_table.h"
#include "platform/input_devices.h"
#include "platform/launched_process.h"
#include "runtime/checklist.h"
#include "runtime/frame_services.h"
#include "runtime/memblocks.h"
#include "runtime/run_loop.h"

namespace qm {
namespace {

// Input devices for the run loop: the platform's keys, mouse and joystick into KeyboardState,
// MouseState and JoystickState, the mouse and the joystick read only while the program or the
// command line owns the input; the devices acquired for each run.
class DeviceInputServices : public InputServices {
 public:
  void ReadInputState() override {
    InputReadContext context;
    context.inputActive = InputActiveFlag != 0;
    context.displayReady = DisplayReadyFlag != 0;
    context.readMouse = InputModeReadsMouse(CurrentInputMode());
    context.mouseFromDevice = Services().display->MouseFollowsDevice();
    context.displayWidth = Services().display->DisplayWidth();
    context.displayHeight = Services().display->DisplayHeight();
    qm::ReadInputState(context);
  }
  void ClearFrameMotion() override { ClearMouseMovement(); }
  void SetMousePositionFromWindow(int32_t x, int32_t y) override {
    MouseState.x = x;
    MouseState.y = y;
  }
  void SetMouseButtonsFromWindow(uint16_t buttons) override { MouseState.buttons = buttons; }
  int32_t MouseX() override { return MouseState.x; }
  int32_t MouseY() override { return MouseState.y; }
  uint16_t MouseButtons() override { return MouseState.buttons; }
  void AcquireInputDevices() override { platform::AcquireInputDevices(); }
  void UnacquireInputDevices() override { platform::UnacquireInputDevices(); }
  // The run's end lets the control device go with its effects; the next run has none chosen.
  void ReleaseForceEffects() override {
    qm::ReleaseForceEffects();
    ControlDeviceName.clear();
  }
};

DeviceInputServices gInputServices;

// Launched programs for the run loop: the kept one is polled while the display is not ready;
// the libraries a run loaded are unloaded after it.
class LaunchedProgramServices : public FileServices {
 public:
  void PollLaunchedProcess() override { platform::PollKeptProcess(); }
  void FreeDllSlots() override { qm::FreeDllSlots(); }
};

LaunchedProgramServices gFileServices;

// The FTP session for the run loop: ended at every run end.
class FtpNetServices : public NetServices {
 public:
  void FtpDisconnectAndHangUp() override { qm::FtpDisconnectAndHangUp(); }
};

FtpNetServices gNetServices;

constexpr const CommandFamily* kIoFamilies[] = {&kInputQueryFamily,    &kFontChecklistFamily,
                                                &kChecklistFamily,     &kJoystickFamily,
                                                &kFileSystemFamily,    &kNetFamily,
                                                &kFtpFamily,           &kDllFamily,
                                                &kOpenFileFamily,      &kFileBlockFamily,
                                                &kArrayFileFamily,     &kMemblockFamily,
                                                &kSystemFlagFamily,    &kClipboardRegistryFamily,
                                                &kControlDeviceFamily, &kNetMediaFamily};

// Each run starts with no kept process (the handle of an earlier run's is closed, not leaked).
void ResetFilesForRun() { platform::ForgetKeptProcess(); }

// The end of a run: the search and every numbered file are closed.
void EndFilesOfRun() {
  CloseFileSearch();
  CloseAllFiles();
}

// The tables a reset empties: the open files, the memory blocks and the loaded libraries.
void ResetIoTables() {
  CloseAllFiles();
  ClearMemblocks();
  FreeDllSlots();
}

// What a run's end frees: the net session and message, and the memory blocks.
void FreeIoRunData() {
  EndNetForRun();
  ClearMemblocks();
}

void ResetInputForRun() {
  ResetChecklist();
  ResetFilesForRun();
  EndNetForRun();
  ResetMouseState(Services().display->DisplayWidth(), Services().display->DisplayHeight());
  WaitButtonSeen = 0;
}

constexpr Subsystem IoSubsystem() {
  Subsystem io;
  io.name = "io";
  io.families = kIoFamilies;
  io.runStart = ResetInputForRun;
  io.runEnd = EndFilesOfRun;
  io.freeRunData = FreeIoRunData;
  io.resetTables = ResetIoTables;
  io.services.files = &gFileServices;
  io.services.input = &gInputServices;
  io.services.net = &gNetServices;
  return io;
}

}  // namespace

constinit const Subsystem kIoSubsystem = IoSubsystem();

}  // namespace qm
