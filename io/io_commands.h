// The io subsystem's command families; its record (io_subsystem.cpp) lists them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "runtime/subsystem.h"

namespace qm {

extern const CommandFamily kInputQueryFamily;     // cmd_input_queries.cpp
extern const CommandFamily kFontChecklistFamily;  // cmd_font_checklist.cpp
extern const CommandFamily kChecklistFamily;      // cmd_checklist.cpp
extern const CommandFamily kJoystickFamily;       // cmd_joystick.cpp

// The input devices read once when a query finds the input state stale (the first query of a
// slice, and after every 201st command in SYNC ON mode or a SCANCODE).
void ReadDevicesWhenStale();

extern const CommandFamily kFileSystemFamily;  // cmd_file_system.cpp
extern const CommandFamily kNetFamily;         // cmd_net.cpp
extern const CommandFamily kNetMediaFamily;    // cmd_net_media.cpp
// The net system destroyed and the current net message freed (each run's start and end).
void EndNetForRun();
extern const CommandFamily kFtpFamily;  // cmd_ftp.cpp
extern const CommandFamily kDllFamily;  // cmd_dll.cpp

// Unloads every library a program loaded (LOAD DLL) and empties the numbers.
void FreeDllSlots();
extern const CommandFamily kOpenFileFamily;           // cmd_open_files.cpp
extern const CommandFamily kFileBlockFamily;          // cmd_file_blocks.cpp
extern const CommandFamily kArrayFileFamily;          // cmd_array_files.cpp
extern const CommandFamily kMemblockFamily;           // cmd_memblocks.cpp
extern const CommandFamily kSystemFlagFamily;         // cmd_system_flags.cpp
extern const CommandFamily kClipboardRegistryFamily;  // cmd_clipboard_registry.cpp
extern const CommandFamily kControlDeviceFamily;      // cmd_control_devices.cpp

// The one folder search of FIND FIRST / FIND NEXT, DIR and the file queries. The listing is taken
// whole when the search starts; `current` keeps the last entry found after the end and after a
// failed start.
struct FileSearchStateRecord {
  bool open = false;    // a search was started and not closed
  bool failed = false;  // the last start found no listing
  int32_t status = -1;  // 0 after an entry was found, -1 when none is current
  platform::FolderEntry current;
  std::vector<platform::FolderEntry> entries;
  size_t next = 0;
};
extern FileSearchStateRecord FileSearchState;
// Ends the search (the io record's run end does too).
void CloseFileSearch();

// EXECUTE FILE: starts `file` with its parameters in `folder`, the kept process replacing an
// earlier one. False when nothing started.
bool ExecuteFile(const std::string& file, const std::string& parameters, const std::string& folder,
                 bool keep);

// The checklist of PERFORM CHECKLIST FOR FONTS from the families found: each name once (names
// compared exactly), at most 255; the entries' values are not touched.
void FillFontChecklist(const std::vector<std::string>& families);

// SUSPEND FOR MOUSE saw a button down and now waits for its release; cleared at every run start.
extern uint8_t WaitButtonSeen;

}  // namespace qm
