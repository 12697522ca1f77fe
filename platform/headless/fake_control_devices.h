// The headless backend's control devices: none unless a test attaches fakes. A fake plays no
// force but records what it is asked, so tests see every effect's parameters.
#pragma once
#include <string>
#include <vector>

#include "platform/control_devices.h"

namespace qm::platform::headless {

// What a fake device was asked to do, in order.
struct RecordedForceCall {
  enum class Kind { Create, Update, Start, StopAll, ReleaseAll, Autocentre } kind = Kind::Create;
  std::string device;  // the device's name
  int slot = -1;
  ForceEffect effect;  // Create and Update
  bool on = false;     // Autocentre
};

// Attaches a fake device (after those attached before). `periodic` false: it lists no periodic
// effect type, and refuses periodic effects as such a device does.
void AttachFakeControlDevice(const std::string& name, bool forceFeedback, bool periodic = true);
// Every fake detached, the recording emptied (ResetHeadlessPlatform calls it too).
void ResetFakeControlDevices();
const std::vector<RecordedForceCall>& RecordedForceCalls();
void ClearRecordedForceCalls();
// The name of the fake device open, "" for none.
std::string OpenFakeControlDevice();

}  // namespace qm::platform::headless
