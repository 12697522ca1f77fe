// The software 3D listener, factors and per-channel computation.
#include "audio/software_3d.h"

#include <cmath>

#include "audio/sound_engine.h"

namespace qm::audio {
namespace {

// The floor for the distance reciprocal, the rolloff and the attenuation distance, so that every
// division stays finite.
constexpr float kSmallest = 0.00001f;
constexpr float kMaxRolloff = 10.0f;

Vector3 Minus(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Software3D& State() { return Engine().software3D; }

int ClampInt(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

// The Doppler shift of the channel's own frequency: the distance's change over the last second
// against the speed of sound in the program's units.
int DopplerFrequency(const ChannelRecord& channel, float distance, float pastDistance) {
  const Software3D& state = State();
  // The speed of sound in the program's units: with 100 units per metre the reciprocal is 0.01, so
  // c = 340 / 0.01 = 34000 units per second.
  const float c = kSpeedOfSound / state.distanceReciprocal;
  // A growing distance lowers the pitch. With f = 44100, c = 340 and the distance grown by 34
  // units over the second, the result is 44100 x 306 / 340 = 39690.
  const float shifted =
      static_cast<float>(channel.frequency) * (c - (distance - pastDistance) * state.dopplerFactor) / c;
  // The negated test also catches a NaN result; anything below 100 Hz becomes 100.
  if (!(shifted >= static_cast<float>(kMinDopplerFrequency))) return kMinDopplerFrequency;
  if (shifted >= static_cast<float>(kMaxChannelFrequency)) return kMaxChannelFrequency;
  return static_cast<int>(shifted);
}

// The attenuation minimum / ((d - minimum) x rolloff + minimum), d held within the sample's range.
int AttenuatedVolume(const ChannelRecord& channel, float distance) {
  const float minimum = channel.sample->minDistance3D;
  const float maximum = channel.sample->maxDistance3D;
  // The distance is held within the sample's minimum and maximum before the rolloff scales the
  // stretch beyond the minimum.
  float d = distance > maximum ? maximum : distance;
  if (d < minimum) d = minimum;
  // With minimum 1, distance 5 and rolloff 1, d stays 5, so a = 1/5 and a volume of 255 becomes
  // 51.
  if (d > minimum) d = (d - minimum) * State().rolloffFactor + minimum;
  // This floor stops a minimum distance of 0 from dividing by zero.
  if (d < kSmallest) d = kSmallest;
  float a = minimum / d;
  a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
  return ClampInt(static_cast<int>(static_cast<float>(channel.volume) * a), 0, 255);
}

// The pan from the direction's share along the listener's right; straight ahead at the listener.
int DirectionPan(const Vector3& offset, float distance) {
  Vector3 direction{0.0f, 0.0f, 1.0f};
  // At zero distance the direction stays straight ahead. Against the start value of right (1, 0,
  // 0), that dot product is 0, which gives pan 128.
  if (distance > 0.0f) direction = {offset.x / distance, offset.y / distance, offset.z / distance};
  // The dot product lies in -1 .. 1, so a sound fully right gives 256, clamped to 255, and one
  // fully left gives 0.
  const float along = 128.0f * Dot(direction, State().listener.right);
  return ClampInt(static_cast<int>(along) + 128, 0, 255);
}

}  // namespace

void SetSoftwareListener(const Vector3* position, const Vector3* velocity, const Vector3& forward,
                         const Vector3& up) {
  SoftwareListener& listener = State().listener;
  if (position) listener.position = *position;
  if (velocity) listener.velocity = *velocity;
  listener.forward = forward;
  listener.up = up;
  // right = up x forward: the start values up (0, 1, 0) and forward (0, 0, 1) give (1, 0, 0).
  listener.right = {up.y * forward.z - up.z * forward.y, up.z * forward.x - forward.z * up.x,
                    forward.y * up.x - up.y * forward.x};
  // Recomputed on every call, even when only forward and up are given, so the Doppler shift always
  // measures over one second of the current velocity.
  listener.pastPosition = Minus(listener.position, listener.velocity);
}

void GetSoftwareListener(Vector3* position, Vector3* velocity, Vector3* forward, Vector3* up,
                         Vector3* right) {
  const SoftwareListener& listener = State().listener;
  if (position) *position = listener.position;
  if (velocity) *velocity = listener.velocity;
  if (forward) *forward = listener.forward;
  if (up) *up = listener.up;
  if (right) *right = listener.right;
}

void SetSoftwareDopplerFactor(float factor) { State().dopplerFactor = factor; }

void SetSoftwareDistanceFactor(float unitsPerMetre) {
  const float reciprocal = 1.0f / unitsPerMetre;
  // A factor above 100000 units per metre, or a negative one, stores the 0.00001 floor.
  State().distanceReciprocal = reciprocal >= kSmallest ? reciprocal : kSmallest;
}

void SetSoftwareRolloffFactor(float factor) {
  State().rolloffFactor = factor < kSmallest ? kSmallest : (factor > kMaxRolloff ? kMaxRolloff : factor);
}

void ResetSoftware3D() { State() = Software3D{}; }

Channel3DResult ComputeSoftware3D(const ChannelRecord& channel) {
  const SoftwareListener& listener = State().listener;
  const Vector3 offset = Minus(channel.position3D, listener.position);
  const float distance = Length(offset);
  // The channel's past position is also position minus velocity, the same one-second window as the
  // listener's.
  const float pastDistance =
      Length(Minus(Minus(channel.position3D, channel.velocity3D), listener.pastPosition));
  return {DopplerFrequency(channel, distance, pastDistance), AttenuatedVolume(channel, distance),
          DirectionPan(offset, distance)};
}

void UpdateSoftware3DChannel(ChannelRecord& channel) {
  if (channel.sample == nullptr || channel.sample->software || channel.musicOwned) return;
  const Channel3DResult result = ComputeSoftware3D(channel);
  channel.ops.setFrequency(channel, result.frequency);
  // A muted channel stays silent; the master volume scales like any volume the program sets.
  if (!channel.mute) {
    // An absolute volume skips the master scaling; otherwise 200 with a master volume of 128
    // becomes 100.
    const int volume = channel.absoluteVolume ? result.volume : result.volume * Engine().masterVolume / 255;
    channel.ops.setVolume(channel, volume);
  }
  // The pan is applied even to a muted channel.
  channel.ops.setPan(channel, result.pan);
}

void UpdateAllSoftware3DChannels() {
  SoundEngine& engine = Engine();
  EngineLock lock(engine.lock);
  if (engine.channels == nullptr) return;
  // The range's last index is held to channelCount - 1.
  const int last =
      engine.softwareRange.last < engine.channelCount ? engine.softwareRange.last : engine.channelCount - 1;
  for (int i = engine.softwareRange.first; i <= last; ++i)
    UpdateSoftware3DChannel(engine.channels[static_cast<std::size_t>(i)]);
}

}  // namespace qm::audio
