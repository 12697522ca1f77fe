// The sound slot table and its layer functions.
#include "audio/sound_slots.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "audio/channel.h"
#include "audio/sound_engine.h"
#include "audio/sound_recording.h"

namespace qm {
namespace {

// Loads keep the file's own bits, channels and rate; the sample is software, looping off.
constexpr uint32_t kLoadSoundMode =
    audio::kSampleSoftware | audio::kSample16Bits | audio::kSampleMono | audio::kSampleLoopOff;
constexpr int kSoundPriority = 1;

std::array<SoundSlot, kSoundSlotCount>& Slots() {
  static std::array<SoundSlot, kSoundSlotCount> slots;
  return slots;
}

// The slots from this number up have not been handed out since the table was last cleared, so
// they still hold SoundSlot{}. Clears and whole-table walks stop here: a run that uses a few
// sounds (or none) writes only their pages of the 64 KiB table, not every page at every start.
int gSlotsInUse = 0;

// The first other loaded slot that shares the sample, null when none does.
SoundSlot* OtherHolder(const SoundSlot& slot) {
  for (int n = 0; n < gSlotsInUse; ++n) {
    SoundSlot& other = Slots()[static_cast<std::size_t>(n)];
    if (&other != &slot && other.loaded && other.sample == slot.sample) return &other;
  }
  return nullptr;
}

// Gives the slot's sample up: its channel stops; an owner hands ownership on, or frees the sample
// when no other loaded slot refers to it. The slot keeps no pointer to it afterwards.
void GiveUpSample(SoundSlot& slot) {
  if (slot.sample == nullptr) return;
  if (slot.channel >= 0) audio::StopChannel(slot.channel);
  slot.channel = kNoChannel;
  if (slot.ownsSample) {
    if (SoundSlot* heir = OtherHolder(slot))
      heir->ownsSample = 1;
    else
      audio::FreeSample(slot.sample);
  }
  slot.ownsSample = 0;
  slot.sample = nullptr;
  slot.is3D = 0;
}

// A new sample's slot settings: the sample's frequency and volume, no channel.
void TakeSampleDefaults(SoundSlot& slot) {
  int frequency = 0, volume = 0;
  audio::GetSampleDefaults(slot.sample, &frequency, &volume, nullptr, nullptr);
  slot.channel = kNoChannel;
  slot.frequency = frequency;
  slot.volume = volume;
  slot.speed = frequency;
}

void SetReverbMix(int handle, float mix) {
  audio::SoundEngine& engine = audio::Engine();
  audio::EngineLock lock(engine.lock);
  if (audio::ChannelRecord* channel = audio::ResolveChannel(handle))
    if (channel->ops.setReverbMix) channel->ops.setReverbMix(*channel, mix);
}

// Starts the slot's sample on any free channel with the slot's frequency and volume, the sample's
// own pan, and (for a 3D sound) its position. Sounds loaded with the priority mark get channel
// priority 1, so a new start takes the channels of unmarked sounds first.
bool StartSoundChannel(SoundSlot& slot) {
  audio::Vector3 position{slot.position3D[0], slot.position3D[1], slot.position3D[2]};
  slot.channel = audio::PlaySampleWithAttributes(audio::kAnyChannel, slot.sample, slot.frequency, slot.volume,
                                                 -1, slot.is3D ? &position : nullptr, nullptr);
  if (slot.channel < 0) return false;
  SetReverbMix(slot.channel, -1.0f);
  audio::SetChannelPriority(slot.channel, slot.priorityMark == 1 ? kSoundPriority : 0);
  return true;
}

bool StartWithLoopMode(int number, int loopMode) {
  SoundSlot* slot = GetSoundSlot(number);
  if (slot == nullptr || slot->sample == nullptr) return false;
  StopSound(number);
  audio::SetSampleLoopMode(slot->sample, loopMode);
  return StartSoundChannel(*slot);
}

// Mixes interleaved stereo frames down to mono, in the sample's own width.
void MixDownToMono(const uint8_t* data, int frames, int bits, std::vector<uint8_t>& out) {
  const auto count = static_cast<std::size_t>(frames);
  if (bits == 8) {
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      const int sum = static_cast<int8_t>(data[2 * i]) + static_cast<int8_t>(data[2 * i + 1]);
      out[i] = static_cast<uint8_t>(static_cast<int8_t>(sum / 2));
    }
    return;
  }
  out.resize(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    const int left = static_cast<int16_t>(data[4 * i] | data[4 * i + 1] << 8);
    const int right = static_cast<int16_t>(data[4 * i + 2] | data[4 * i + 3] << 8);
    const auto value = static_cast<uint16_t>(static_cast<int16_t>((left + right) / 2));
    out[2 * i] = static_cast<uint8_t>(value & 0xFF);
    out[2 * i + 1] = static_cast<uint8_t>(value >> 8);
  }
}

}  // namespace

SoundSlot* GetSoundSlot(int number) {
  if (number < 0 || number >= kSoundSlotCount) return nullptr;
  if (number >= gSlotsInUse) gSlotsInUse = number + 1;
  return &Slots()[static_cast<std::size_t>(number)];
}

void ClearSoundTables() {
  std::fill_n(Slots().begin(), gSlotsInUse, SoundSlot{});
  gSlotsInUse = 0;
}

void ResetSoundSettings(int number) {
  SoundSlot* slot = GetSoundSlot(number);
  if (slot == nullptr) return;
  slot->type3D = slot->playing = slot->paused = slot->looping = 0;
  slot->volumePercent = 100;
  slot->panMark = 0;
}

bool LoadSound(int number, const std::string& path, bool priorityMark) {
  SoundSlot* slot = GetSoundSlot(number);
  if (slot == nullptr) return false;
  audio::SampleRecord* sample = audio::LoadSample(audio::kFirstFreeSlot, path.c_str(), kLoadSoundMode, 0);
  if (sample == nullptr) return false;
  DeleteSound(number);
  slot->sample = sample;
  TakeSampleDefaults(*slot);
  slot->ownsSample = 1;
  slot->loaded = 1;
  slot->is3D = 0;
  slot->priorityMark = priorityMark ? 1 : 0;
  return true;
}

bool CloneSound(int target, int source) {
  SoundSlot* to = GetSoundSlot(target);
  const SoundSlot* from = GetSoundSlot(source);
  if (to == nullptr || from == nullptr || from->sample == nullptr) return false;
  to->sample = from->sample;
  TakeSampleDefaults(*to);
  to->ownsSample = 0;
  to->loaded = 1;
  to->is3D = from->is3D;
  std::memcpy(to->position3D, from->position3D, sizeof to->position3D);
  return true;
}

void DeleteSound(int number) {
  SoundSlot* slot = GetSoundSlot(number);
  if (slot == nullptr) return;
  // Not loaded first, so the slot is never its own heir.
  slot->loaded = 0;
  GiveUpSample(*slot);
}

// A recording still running stops first, and its sample goes with the sounds.
void DeleteAllSounds() {
  AbandonRecording();
  const int inUse = gSlotsInUse;
  for (int n = 0; n < inUse; ++n) StopSound(n);
  for (int n = 0; n < inUse; ++n) DeleteSound(n);
}

void StopSound(int number) {
  SoundSlot* slot = GetSoundSlot(number);
  if (slot == nullptr) return;
  if (slot->channel >= 0) audio::StopChannel(slot->channel);
  slot->channel = kNoChannel;
}

bool PlaySoundOnce(int number) { return StartWithLoopMode(number, audio::kSampleLoopOff); }
bool LoopSound(int number) { return StartWithLoopMode(number, audio::kSampleLoopNormal); }

bool IsSoundPlaying(int number) {
  const SoundSlot* slot = GetSoundSlot(number);
  return slot != nullptr && slot->sample != nullptr && slot->channel >= 0 &&
         audio::IsChannelPlaying(slot->channel);
}

void PauseSound(int number) {
  const SoundSlot* slot = GetSoundSlot(number);
  if (slot != nullptr && slot->sample != nullptr && slot->channel >= 0)
    audio::SetChannelPaused(slot->channel, true);
}

void ResumeSound(int number) {
  const SoundSlot* slot = GetSoundSlot(number);
  if (slot != nullptr && slot->sample != nullptr && slot->channel >= 0)
    audio::SetChannelPaused(slot->channel, false);
}

void SetSoundSpeed(int number, int hz) {
  SoundSlot* slot = GetSoundSlot(number);
  if (slot == nullptr || slot->sample == nullptr) return;
  slot->frequency = hz;
  if (slot->channel >= 0) audio::SetChannelFrequency(slot->channel, hz == 0 ? audio::kDefaultMixRate : hz);
}

void SetSoundVolume(int number, int percent) {
  SoundSlot* slot = GetSoundSlot(number);
  if (slot == nullptr || slot->sample == nullptr) return;
  slot->volume = static_cast<int32_t>(percent * 2.55);  // 100 gives 254, 50 gives 127
  if (slot->channel >= 0) audio::SetChannelVolume(slot->channel, slot->volume);
}

// The pan applies to the playing channel only; the next start is centred again.
void SetSoundPan(int number, int value) {
  const SoundSlot* slot = GetSoundSlot(number);
  if (slot == nullptr || slot->sample == nullptr || slot->channel < 0) return;
  int pan = value / 40 + 128;
  pan = pan < 0 ? 0 : (pan > 255 ? 255 : pan);
  audio::SetChannelPan(slot->channel, pan);
}

// A sound paused by PAUSE SOUND is resumed too; its paused mark stays.
void PauseAllSounds() {
  for (int n = 0; n < gSlotsInUse; ++n)
    if (Slots()[static_cast<std::size_t>(n)].loaded && Slots()[static_cast<std::size_t>(n)].playing)
      PauseSound(n);
}

void ResumeAllSounds() {
  for (int n = 0; n < gSlotsInUse; ++n)
    if (Slots()[static_cast<std::size_t>(n)].loaded && Slots()[static_cast<std::size_t>(n)].playing)
      ResumeSound(n);
}

bool SoundToBytes(int number, SoundBytes& out) {
  const SoundSlot* slot = GetSoundSlot(number);
  if (slot == nullptr || slot->sample == nullptr) return false;
  audio::SampleRecord* sample = slot->sample;
  out.bits = (audio::GetSampleMode(sample) & audio::kSample16Bits) ? 16 : 8;
  out.frequency = sample->defaultFrequency;
  out.length = audio::GetSampleLength(sample);
  void* first = nullptr;
  int firstLength = 0;
  if (!audio::LockSample(sample, 0, sample->ByteSize(), &first, nullptr, &firstLength, nullptr) ||
      first == nullptr)
    return false;
  const auto* data = static_cast<const uint8_t*>(first);
  if (sample->channels == audio::kSampleStereo)
    MixDownToMono(data, out.length, out.bits, out.bytes);
  else
    out.bytes.assign(data, data + firstLength);
  audio::UnlockSample(sample, first, nullptr, firstLength, 0);
  return true;
}

bool SoundFromBytes(const uint8_t* bytes, std::size_t byteCount, int bits, int frequency, int number) {
  SoundSlot* slot = GetSoundSlot(number);
  if (slot == nullptr || bytes == nullptr || (bits != 8 && bits != 16)) return false;
  const std::size_t frames = byteCount / static_cast<std::size_t>(bits / 8);
  if (frames == 0 || frames > 0x7fffffff) return false;
  // A plain (2D) sound, as LOAD SOUND makes: the software 3D leaves its pan and volume alone.
  const uint32_t mode =
      audio::kSampleSoftware | audio::kSampleMono | (bits == 8 ? audio::kSample8Bits : audio::kSample16Bits);
  audio::SampleRecord* sample =
      audio::AllocSample(audio::kFirstFreeSlot, static_cast<int>(frames), mode, frequency, 255, 128, 0);
  if (sample == nullptr) return false;
  audio::UploadSampleData(sample, bytes, frames * static_cast<std::size_t>(bits / 8), mode);
  const bool wasLoaded = slot->loaded != 0;
  const uint8_t was3D = slot->is3D;
  slot->loaded = 0;  // so the slot does not inherit its own sample
  GiveUpSample(*slot);
  slot->is3D = was3D;
  slot->sample = sample;
  slot->ownsSample = 1;
  slot->loaded = 1;
  if (!wasLoaded) {
    TakeSampleDefaults(*slot);
    slot->is3D = 0;
    slot->priorityMark = 0;
  }
  return true;
}

const audio::SampleRecord* SoundSample(int number) {
  const SoundSlot* slot = GetSoundSlot(number);
  return slot ? slot->sample : nullptr;
}

}  // namespace qm
