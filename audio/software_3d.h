// Software 3D: the listener and the world factors, and the computation that turns a software
// channel's 3D position and velocity into the frequency (Doppler shift), volume (distance
// attenuation) and pan (direction) the software mixer plays it with. The engine's 3D interface
// (sound_3d.h) writes these values; the channel operations apply the results.
#pragma once
#include "audio/channel.h"

namespace qm::audio {

struct SoftwareListener {
  Vector3 position;
  Vector3 velocity;  // units per second
  Vector3 forward{0.0f, 0.0f, 1.0f};
  Vector3 up{0.0f, 1.0f, 0.0f};
  Vector3 right{1.0f, 0.0f, 0.0f};  // up x forward
  Vector3 pastPosition;             // where the listener was one second ago: position - velocity
};

struct Software3D {
  SoftwareListener listener;
  float dopplerFactor = 1.0f;
  float distanceReciprocal = 1.0f;  // metres per unit: the reciprocal of the distance factor
  float rolloffFactor = 1.0f;
};

// The speed of sound in metres per second, and the lowest frequency a Doppler shift gives.
inline constexpr float kSpeedOfSound = 340.0f;
inline constexpr int kMinDopplerFrequency = 100;

// Each setter leaves a null vector as it was; right and the past position follow.
void SetSoftwareListener(const Vector3* position, const Vector3* velocity, const Vector3& forward,
                         const Vector3& up);
void GetSoftwareListener(Vector3* position, Vector3* velocity, Vector3* forward, Vector3* up, Vector3* right);
void SetSoftwareDopplerFactor(float factor);
// Stored as its reciprocal, at least 0.00001.
void SetSoftwareDistanceFactor(float unitsPerMetre);
// Clamped to 0.00001 .. 10.
void SetSoftwareRolloffFactor(float factor);
// Back to the start values (a new engine).
void ResetSoftware3D();

// What the software 3D gives a channel: answered for tests and applied by the update.
struct Channel3DResult {
  int frequency = 0;
  int volume = 0;
  int pan = 128;
};
Channel3DResult ComputeSoftware3D(const ChannelRecord& channel);

// Recomputes one channel through its own operations (frequency, volume, pan); nothing for a
// channel without a sample, a 2D sample (the software bit) or a song's voice. The caller holds
// the engine lock.
void UpdateSoftware3DChannel(ChannelRecord& channel);
// Every channel of the software range, first to last; takes the engine lock.
void UpdateAllSoftware3DChannels();

}  // namespace qm::audio
