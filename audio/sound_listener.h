// The program's 3D sound layer: 3D sounds in the sound slots, the listener the program placed and
// turned, the EAX 1.0 presets of SET EAX, the 3D reset at every run's start and the once-a-frame
// 3D update. Everything acts only while the engine is ready (SoundReady).
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "audio/channel.h"

namespace qm {

struct ListenerState {
  float position[3] = {0.0f, 0.0f, 0.0f};  // the last POSITION LISTENER values
  float angles[3] = {0.0f, 0.0f, 0.0f};    // the last ROTATE LISTENER values, degrees
  audio::Vector3 forward{0.0f, 0.0f, 0.0f};
  audio::Vector3 up{0.0f, 0.0f, 0.0f};
};
const ListenerState& Listener();
// All zero: the run's start, before ResetSound3D sets the vectors.
void ClearListenerState();

// ROTATE LISTENER turns degrees to radians with 3.14 / 180 as a 32-bit float; programs see
// the difference from pi / 180 in the listener's vectors.
inline constexpr float kListenerDegreesToRadians = 3.14f / 180.0f;

// The listener's forward and up vectors for ROTATE LISTENER's angles in degrees.
void ListenerOrientation(float x, float y, float z, audio::Vector3& forward, audio::Vector3& up);

struct EaxPreset {
  int32_t environment;
  float volume, decayTime, damping;
};
// The 26 EAX 1.0 environments of SET EAX 1 to 26, in order.
const std::array<EaxPreset, 26>& EaxPresets();

// LOAD 3DSOUND's layer: false when the file is missing or does not load; the number's old sound
// is deleted once the new one loaded.
bool Load3DSound(int number, const std::string& name);
// A playing 3D sound moves to the slot's stored position.
void PositionSound(int number);
void PositionListener(float x, float y, float z);
void RotateListener(float x, float y, float z);
void ScaleListener(float value);
// SET EAX: presets 1..26; any other value switches the environment off. Raises nothing.
void SetEax(int32_t preset);
// The listener at the origin looking along +z with +y up, rolloff 0.002, no reverb.
void ResetSound3D();
void Update3DSound();

}  // namespace qm
