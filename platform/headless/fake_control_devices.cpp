// The headless control devices: fakes a test attaches, recording the effects they are given.
#include "platform/headless/fake_control_devices.h"

#include <array>

namespace qm::platform::headless {
namespace {

// A device as attached; `periodic` false makes PlayForceEffect refuse every Periodic effect even
// on a force-feedback device.
struct FakeDevice {
  ControlDeviceInfo info;
  bool periodic = true;
};

// One instance, gFakes, serves both the test hooks below and HeadlessControlDevices. devices_
// keeps attach order, and open_ is an index into it or -1. A device that was open keeps its index
// until Reset, because Attach only appends.
class FakeControlDevices : public ControlDeviceBackend {
 public:
  std::vector<ControlDeviceInfo> ListControlDevices() override {
    std::vector<ControlDeviceInfo> list;
    for (const FakeDevice& device : devices_) list.push_back(device.info);
    return list;
  }

  // Force-feedback devices are looked through first, then all of them, as the sdl2 backend does.
  bool OpenControlDevice(const std::string& name, bool& forceFeedback) override {
    // Closing first records ReleaseAll for a device still open and clears every slot, so each open
    // starts with no effects made.
    CloseControlDevice();
    // With "pad" attached without force and then "pad" with force, the first pass opens index 1
    // and reports force true. When no force device has the name, the second pass opens the first
    // device with that name.
    for (const bool wantForce : {true, false}) {
      for (std::size_t i = 0; i != devices_.size(); ++i) {
        if (devices_[i].info.name != name || (wantForce && !devices_[i].info.forceFeedback)) continue;
        open_ = static_cast<int>(i);
        forceFeedback = devices_[i].info.forceFeedback;
        return true;
      }
    }
    return false;
  }

  void CloseControlDevice() override {
    if (open_ >= 0) ReleaseForceEffects();
    open_ = -1;
  }

  bool PlayForceEffect(int slot, const ForceEffect& effect, bool start) override {
    // Refused unless an open device has force feedback and the slot is in 0..kForceEffectSlots-1.
    // Nothing is recorded on refusal.
    if (!OpenForce() || slot < 0 || slot >= kForceEffectSlots) return false;
    if (effect.kind == ForceEffectKind::Periodic && !Open().periodic) return false;
    auto& made = made_[static_cast<std::size_t>(slot)];
    // The first play in a slot records Create; later ones record Update until ReleaseForceEffects
    // clears made_. Start is recorded after either of them.
    Record(made ? RecordedForceCall::Kind::Update : RecordedForceCall::Kind::Create, slot, effect);
    made = true;
    if (start) Record(RecordedForceCall::Kind::Start, slot, effect);
    return true;
  }

  void StopForceEffects() override {
    if (OpenForce()) Record(RecordedForceCall::Kind::StopAll, -1, {});
  }

  void ReleaseForceEffects() override {
    // ReleaseAll is recorded only while a device is open, but the slots are cleared in any case.
    if (open_ >= 0) Record(RecordedForceCall::Kind::ReleaseAll, -1, {});
    made_.fill(false);
  }

  bool SetAutocentre(bool on) override {
    if (!OpenForce()) return false;
    RecordedForceCall call;
    call.kind = RecordedForceCall::Kind::Autocentre;
    call.device = Open().info.name;
    call.on = on;
    calls_.push_back(call);
    return true;
  }

  void Attach(const std::string& name, bool forceFeedback, bool periodic) {
    devices_.push_back({{name, forceFeedback}, periodic});
  }
  void Reset() {
    // No ReleaseAll is recorded here, since open_ is set to -1 directly.
    devices_.clear();
    calls_.clear();
    made_.fill(false);
    open_ = -1;
  }
  std::vector<RecordedForceCall>& Calls() { return calls_; }
  std::string OpenName() const {
    return open_ >= 0 ? devices_[static_cast<std::size_t>(open_)].info.name : "";
  }

 private:
  // Callers must check open_ >= 0 first; OpenForce and the record paths do so.
  const FakeDevice& Open() const { return devices_[static_cast<std::size_t>(open_)]; }
  bool OpenForce() const { return open_ >= 0 && Open().info.forceFeedback; }
  void Record(RecordedForceCall::Kind kind, int slot, const ForceEffect& effect) {
    RecordedForceCall call;
    call.kind = kind;
    call.device = Open().info.name;
    call.slot = slot;
    call.effect = effect;
    calls_.push_back(call);
  }

  std::vector<FakeDevice> devices_;
  std::vector<RecordedForceCall> calls_;
  // The slots that have had an effect made since the last release.
  std::array<bool, kForceEffectSlots> made_{};
  int open_ = -1;
};

FakeControlDevices gFakes;

}  // namespace

void AttachFakeControlDevice(const std::string& name, bool forceFeedback, bool periodic) {
  gFakes.Attach(name, forceFeedback, periodic);
}
void ResetFakeControlDevices() { gFakes.Reset(); }
const std::vector<RecordedForceCall>& RecordedForceCalls() { return gFakes.Calls(); }
void ClearRecordedForceCalls() { gFakes.Calls().clear(); }
std::string OpenFakeControlDevice() { return gFakes.OpenName(); }

}  // namespace qm::platform::headless

namespace qm::platform {

ControlDeviceBackend& HeadlessControlDevices() { return headless::gFakes; }

}  // namespace qm::platform
