// The sdl2 backend's control devices: SDL's joysticks by product name, force feedback through
// SDL's haptic API on the device chosen. Effects are SDL haptic effects kept by slot; SDL counts
// directions as the system does (polar hundredths of a degree clockwise from north), lengths in
// milliseconds, levels to 32767 and saturations to 65535.
#include <SDL.h>

#include <algorithm>
#include <array>

#include "platform/control_devices.h"
#include "platform/sdl2/sdl_joystick_read.h"
#include "platform/sdl2/sdl_library.h"
#include "platform/text_encoding.h"

namespace qm::platform {
namespace {

constexpr int kNoEffect = -1;
constexpr int32_t kLevelMax = 32767;
constexpr int32_t kSaturationMax = 65535;
// The periodic wave forms in the order the first one a device offers is taken.
constexpr unsigned kPeriodicTypes[] = {SDL_HAPTIC_SINE, SDL_HAPTIC_TRIANGLE, SDL_HAPTIC_SAWTOOTHUP,
                                       SDL_HAPTIC_SAWTOOTHDOWN};

int32_t Scaled(int32_t value, int32_t max) {
  return static_cast<int32_t>(
      static_cast<int64_t>(std::clamp(value, -kForceMagnitudeMax, kForceMagnitudeMax)) * max /
      kForceMagnitudeMax);
}
Sint16 Level(int32_t value) { return static_cast<Sint16>(Scaled(value, kLevelMax)); }
Uint16 Saturation(int32_t value) { return static_cast<Uint16>(Scaled(std::max(value, 0), kSaturationMax)); }
Uint32 LengthMs(uint32_t micros) { return micros == kEffectEndless ? SDL_HAPTIC_INFINITY : micros / 1000; }
Uint16 PeriodMs(uint32_t micros) { return static_cast<Uint16>(std::min<uint32_t>(micros / 1000, 65535)); }

SDL_HapticDirection DirectionOf(const ForceEffect& effect) {
  SDL_HapticDirection direction{};
  if (effect.polar) {
    direction.type = SDL_HAPTIC_POLAR;
    direction.dir[0] = effect.direction;
  } else {
    direction.type = SDL_HAPTIC_CARTESIAN;
    direction.dir[0] = effect.directionX;
    direction.dir[1] = effect.directionY;
  }
  return direction;
}

// The SDL effect of `effect`; false when the device offers no effect of its kind.
bool SdlEffectOf(const ForceEffect& effect, unsigned supported, SDL_HapticEffect& out) {
  out = SDL_HapticEffect{};
  switch (effect.kind) {
    case ForceEffectKind::Constant:
      if ((supported & SDL_HAPTIC_CONSTANT) == 0) return false;
      out.type = SDL_HAPTIC_CONSTANT;
      out.constant.direction = DirectionOf(effect);
      out.constant.length = LengthMs(effect.durationMicros);
      out.constant.level = Level(effect.magnitude);
      return true;
    case ForceEffectKind::Periodic: {
      const auto* type = std::find_if(std::begin(kPeriodicTypes), std::end(kPeriodicTypes),
                                      [&](unsigned candidate) { return (supported & candidate) != 0; });
      if (type == std::end(kPeriodicTypes)) return false;
      out.type = static_cast<Uint16>(*type);
      out.periodic.direction = DirectionOf(effect);
      out.periodic.length = LengthMs(effect.durationMicros);
      out.periodic.period = PeriodMs(effect.periodMicros);
      out.periodic.magnitude = Level(effect.magnitude);
      return true;
    }
    case ForceEffectKind::Damper:
      if ((supported & SDL_HAPTIC_DAMPER) == 0) return false;
      out.type = SDL_HAPTIC_DAMPER;
      out.condition.direction = DirectionOf(effect);
      out.condition.length = LengthMs(effect.durationMicros);
      for (int axis = 0; axis < 2; ++axis) {
        out.condition.right_coeff[axis] = Level(effect.positiveCoefficient);
        out.condition.left_coeff[axis] = Level(effect.negativeCoefficient);
        out.condition.right_sat[axis] = Saturation(effect.positiveSaturation);
        out.condition.left_sat[axis] = Saturation(effect.negativeSaturation);
        out.condition.deadband[axis] = Saturation(effect.deadBand);
      }
      return true;
  }
  return false;
}

class Sdl2ControlDeviceBackend : public ControlDeviceBackend {
 public:
  std::vector<ControlDeviceInfo> ListControlDevices() override {
    std::vector<ControlDeviceInfo> list;
    if (!StartSubsystems()) return list;
    for (int i = 0; i < Sdl().NumJoysticks(); ++i) {
      const char* name = Sdl().JoystickNameForIndex(i);
      ControlDeviceInfo info;
      info.name = name != nullptr ? Utf8ToCp1252(name) : std::string();
      if (SDL_Joystick* stick = Sdl().JoystickOpen(i)) {
        info.forceFeedback = Sdl().JoystickIsHaptic(stick) == SDL_TRUE;
        Sdl().JoystickClose(stick);
      }
      list.push_back(info);
    }
    return list;
  }

  bool OpenControlDevice(const std::string& name, bool& forceFeedback) override {
    CloseControlDevice();
    if (!StartSubsystems()) return false;
    for (const bool wantForce : {true, false}) {
      for (int i = 0; i < Sdl().NumJoysticks() && stick_ == nullptr; ++i) TryOpen(i, name, wantForce);
    }
    forceFeedback = haptic_ != nullptr;
    return stick_ != nullptr;
  }

  void CloseControlDevice() override {
    ReleaseForceEffects();
    if (haptic_ != nullptr) Sdl().HapticClose(haptic_);
    if (stick_ != nullptr) Sdl().JoystickClose(stick_);
    haptic_ = nullptr;
    stick_ = nullptr;
  }

  bool ReadControlDevice(RawJoystick& joystick) override { return ReadSdlJoystick(stick_, joystick); }

  bool PlayForceEffect(int slot, const ForceEffect& effect, bool start) override {
    SDL_HapticEffect sdlEffect;
    if (haptic_ == nullptr || slot < 0 || slot >= kForceEffectSlots ||
        !SdlEffectOf(effect, Sdl().HapticQuery(haptic_), sdlEffect))
      return false;
    int& id = effects_[static_cast<std::size_t>(slot)];
    if (id != kNoEffect && Sdl().HapticUpdateEffect(haptic_, id, &sdlEffect) != 0) {
      Sdl().HapticDestroyEffect(haptic_, id);  // a change of wave form: made anew below
      id = kNoEffect;
    }
    if (id == kNoEffect) id = Sdl().HapticNewEffect(haptic_, &sdlEffect);
    if (id < 0) {
      id = kNoEffect;
      return false;
    }
    return !start || Sdl().HapticRunEffect(haptic_, id, 1) == 0;
  }

  void StopForceEffects() override {
    if (haptic_ != nullptr) Sdl().HapticStopAll(haptic_);
  }

  void ReleaseForceEffects() override {
    for (int& id : effects_) {
      if (haptic_ != nullptr && id != kNoEffect) Sdl().HapticDestroyEffect(haptic_, id);
      id = kNoEffect;
    }
  }

  bool SetAutocentre(bool on) override {
    if (haptic_ == nullptr || (Sdl().HapticQuery(haptic_) & SDL_HAPTIC_AUTOCENTER) == 0) return false;
    return Sdl().HapticSetAutocenter(haptic_, on ? 100 : 0) == 0;
  }

 private:
  // The joystick and haptic subsystems, started at the first use and kept up from then on.
  bool StartSubsystems() {
    if (started_) return true;
    if (!SdlLoaded()) return false;
    Sdl().SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    started_ = Sdl().InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    if (started_) Sdl().InitSubSystem(SDL_INIT_HAPTIC);  // a machine without haptics still lists sticks
    return started_;
  }

  // Opens stick `index` when its name is `name` (and, with `wantForce`, it has force feedback).
  void TryOpen(int index, const std::string& name, bool wantForce) {
    const char* product = Sdl().JoystickNameForIndex(index);
    if (product == nullptr || Utf8ToCp1252(product) != name) return;
    SDL_Joystick* stick = Sdl().JoystickOpen(index);
    if (stick == nullptr) return;
    SDL_Haptic* haptic =
        Sdl().JoystickIsHaptic(stick) == SDL_TRUE ? Sdl().HapticOpenFromJoystick(stick) : nullptr;
    if (wantForce && haptic == nullptr) {
      Sdl().JoystickClose(stick);
      return;
    }
    stick_ = stick;
    haptic_ = haptic;
    if (haptic_ == nullptr) return;
    const unsigned supported = Sdl().HapticQuery(haptic_);
    if ((supported & SDL_HAPTIC_GAIN) != 0) Sdl().HapticSetGain(haptic_, 100);
    if ((supported & SDL_HAPTIC_AUTOCENTER) != 0) Sdl().HapticSetAutocenter(haptic_, 0);
  }

  bool started_ = false;
  SDL_Joystick* stick_ = nullptr;
  SDL_Haptic* haptic_ = nullptr;
  std::array<int, kForceEffectSlots> effects_ = MakeEmptySlots();

  static std::array<int, kForceEffectSlots> MakeEmptySlots() {
    std::array<int, kForceEffectSlots> slots{};
    slots.fill(kNoEffect);
    return slots;
  }
};

}  // namespace

// Made at the first use, by the SDL window system: a start without it (headless) runs no
// constructor for it and writes none of its memory.
ControlDeviceBackend& Sdl2ControlDevices() {
  static Sdl2ControlDeviceBackend devices;
  return devices;
}

}  // namespace qm::platform
