// 3D sounds, the listener, the EAX presets.
#include "audio/sound_listener.h"

#include "audio/sound_3d.h"
#include "audio/sound_slots.h"
#include "audio/sound_subsystem.h"
#include "engine3d/maths/matrix_helpers.h"
#include "runtime/file_helpers.h"
#include "runtime/packed_files.h"

namespace qm {
namespace {

// Loaded as hardware 16-bit mono with looping off; without hardware voices the hardware bit
// drops and the sample is a software one that the software 3D positions.
constexpr uint32_t kLoad3DSoundMode =
    audio::kSampleHardware | audio::kSample16Bits | audio::kSampleMono | audio::kSampleLoopOff;
// The rolloff that ResetSound3D sets.
constexpr float kResetRolloff = 0.002f;

ListenerState& State() {
  // The listener state persists for the process; ClearListenerState zeroes it.
  static ListenerState state;
  return state;
}

// The EAX 1.0 environments (generic to psychotic) with their default volume, decay time and
// damping.
constexpr std::array<EaxPreset, 26> kEaxPresets{{
    {0, 0.5f, 1.493f, 0.5f},       {1, 0.25f, 0.1f, 0.0f},       {2, 0.417f, 0.4f, 0.666f},
    {3, 0.653f, 1.499f, 0.166f},   {4, 0.208f, 0.478f, 0.0f},    {5, 0.5f, 2.309f, 0.888f},
    {6, 0.403f, 4.279f, 0.5f},     {7, 0.5f, 3.961f, 0.5f},      {8, 0.5f, 2.886f, 1.304f},
    {9, 0.361f, 7.284f, 0.332f},   {10, 0.5f, 10.0f, 0.3f},      {11, 0.153f, 0.259f, 2.0f},
    {12, 0.361f, 1.493f, 0.0f},    {13, 0.444f, 2.697f, 0.638f}, {14, 0.25f, 1.752f, 0.776f},
    {15, 0.111f, 3.145f, 0.472f},  {16, 0.111f, 2.767f, 0.224f}, {17, 0.194f, 7.841f, 0.472f},
    {18, 1.0f, 1.499f, 0.5f},      {19, 0.097f, 2.767f, 0.224f}, {20, 0.208f, 1.652f, 1.5f},
    {21, 0.652f, 2.886f, 0.25f},   {22, 1.0f, 1.499f, 0.0f},     {23, 0.875f, 8.392f, 1.388f},
    {24, 0.139f, 17.234f, 0.666f}, {25, 0.486f, 7.563f, 0.806f},
}};

}  // namespace

// forward = (0, 0, 1) x M and up = (0, 1, 0) x M for M = Rz x Ry x Rx: M's third and second rows.
void ListenerOrientation(float x, float y, float z, audio::Vector3& forward, audio::Vector3& up) {
  // `m` starts as the identity, and each rotation multiplies the product so far, with `m` and
  // `product` swapping roles. Angles of zero leave the identity, so forward is (0, 0, 1) and up is
  // (0, 1, 0).
  maths::Matrix4 m, rotation, product;
  maths::MakeIdentityMatrix(m);
  maths::BuildRotationXMatrix(rotation, x * kListenerDegreesToRadians);
  maths::MultiplyMatrices(product, rotation, m);
  maths::BuildRotationYMatrix(rotation, y * kListenerDegreesToRadians);
  maths::MultiplyMatrices(m, rotation, product);
  maths::BuildRotationZMatrix(rotation, z * kListenerDegreesToRadians);
  maths::MultiplyMatrices(product, rotation, m);
  forward = {maths::At(product, 3, 1), maths::At(product, 3, 2), maths::At(product, 3, 3)};
  up = {maths::At(product, 2, 1), maths::At(product, 2, 2), maths::At(product, 2, 3)};
}

const ListenerState& Listener() { return State(); }
void ClearListenerState() { State() = ListenerState{}; }
const std::array<EaxPreset, 26>& EaxPresets() { return kEaxPresets; }

bool Load3DSound(int number, const std::string& name) {
  SoundSlot* slot = GetSoundSlot(number);
  // A name over 255 characters or a missing file fails before anything changes.
  if (slot == nullptr || name.size() > 255 || !FileExists(name)) return false;
  const std::string path = ResolveMediaPath(name, "dat");
  audio::SampleRecord* sample = audio::LoadSample(audio::kFirstFreeSlot, path.c_str(), kLoad3DSoundMode, 0);
  if (sample == nullptr) return false;
  // The old sound is deleted only after the new sample loaded, so a failed load leaves the
  // number's old sound in place.
  DeleteSound(number);
  int frequency = 0, volume = 0;
  // The frequency and volume come from the sample's defaults, and `speed` starts equal to the
  // frequency.
  audio::GetSampleDefaults(sample, &frequency, &volume, nullptr, nullptr);
  slot->sample = sample;
  slot->channel = kNoChannel;
  slot->frequency = slot->speed = frequency;
  slot->volume = volume;
  slot->ownsSample = 1;
  slot->loaded = 1;
  slot->is3D = 1;
  slot->position3D[0] = slot->position3D[1] = slot->position3D[2] = 0.0f;
  return true;
}

void PositionSound(int number) {
  const SoundSlot* slot = GetSoundSlot(number);
  // Only a 3D sound that has a channel, meaning a non-negative one, moves. Only the position is
  // passed, with no velocity.
  if (!SoundReady() || slot == nullptr || slot->channel < 0 || !slot->is3D) return;
  const audio::Vector3 position{slot->position3D[0], slot->position3D[1], slot->position3D[2]};
  audio::SetChannel3DAttributes(slot->channel, &position, nullptr);
}

void PositionListener(float x, float y, float z) {
  if (!SoundReady()) return;
  ListenerState& state = State();
  state.position[0] = x, state.position[1] = y, state.position[2] = z;
  const audio::Vector3 position{x, y, z}, still;
  // The forward and up vectors last made by RotateListener are passed again, so moving the
  // listener keeps its orientation.
  audio::Set3DListenerAttributes(&position, &still, state.forward, state.up);
}

void RotateListener(float x, float y, float z) {
  if (!SoundReady()) return;
  ListenerState& state = State();
  state.angles[0] = x, state.angles[1] = y, state.angles[2] = z;
  ListenerOrientation(x, y, z, state.forward, state.up);
  // No position or velocity is passed, only the new vectors.
  audio::Set3DListenerAttributes(nullptr, nullptr, state.forward, state.up);
}

// There is no SoundReady check here. SetDistanceFactor itself returns early when the engine is not
// initialised, and it applies the 0.0001 floor.
void ScaleListener(float value) { audio::SetDistanceFactor(value); }

void SetEax(int32_t preset) {
  // Preset 1 reads row 0, which is environment 0, and preset 26 reads row 25. Values such as 0 or
  // 27 fall to environment 0 with zero values.
  if (preset >= 1 && preset <= static_cast<int32_t>(kEaxPresets.size())) {
    const EaxPreset& row = kEaxPresets[static_cast<std::size_t>(preset - 1)];
    audio::SetReverbEnvironment(row.environment, row.volume, row.decayTime, row.damping);
  } else {
    audio::SetReverbEnvironment(0, 0.0f, 0.0f, 0.0f);
  }
}

void ResetSound3D() {
  // PositionListener sends the stored vectors, which are zero after ClearListenerState.
  // RotateListener then sets forward (0, 0, 1) and up (0, 1, 0), so the listener is only fully set
  // at the end.
  audio::SetRolloffFactor(kResetRolloff);
  PositionListener(0.0f, 0.0f, 0.0f);
  RotateListener(0.0f, 0.0f, 0.0f);
  audio::SetReverbEnvironment(0, 0.0f, 0.0f, 0.0f);
  // Every channel's reverb mix goes to 0. Channels whose operation fails keep their old mix.
  audio::SetChannelReverbMix(audio::kAllChannels, 0.0f);
}

void Update3DSound() {
  // Each frame's 3D update runs only while the engine is ready.
  if (SoundReady()) audio::Update3DChannels();
}

}  // namespace qm
