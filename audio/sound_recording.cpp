// RECORD SOUND, STOP RECORDING SOUND and SAVE SOUND's layer.
#include "audio/sound_recording.h"

#include "audio/recording.h"
#include "audio/sound_slots.h"
#include "platform/safe_file_write.h"

namespace qm {
namespace {

constexpr uint32_t kRecordMode = audio::kSample16Bits | audio::kSampleMono;

struct RecordingTarget {
  int number = 0;
  audio::SampleRecord* sample = nullptr;
};

RecordingTarget& Target() {
  static RecordingTarget target;
  return target;
}

// The target slot lets go of the recording's sample (when it still refers to it).
void ReleaseTargetSlot(const RecordingTarget& target) {
  SoundSlot* slot = GetSoundSlot(target.number);
  if (slot != nullptr && slot->sample == target.sample && !slot->loaded) {
    slot->sample = nullptr;
    slot->ownsSample = 0;
  }
}

// The leading 16-bit values within the silence band, at most `recorded`.
int LeadingSilence(const audio::SampleRecord& sample, int recorded) {
  int count = 0;
  while (count < recorded) {
    const auto value = static_cast<int16_t>(sample.data[2 * count] | sample.data[2 * count + 1] << 8);
    if (value < -kRecordSilence || value > kRecordSilence) break;
    ++count;
  }
  return count;
}

// The recorded values after the silence as a new listed sample; null when there are none or it
// cannot be made.
audio::SampleRecord* TrimmedCopy(audio::SampleRecord* recording, int recorded) {
  if (recording->data == nullptr) return nullptr;
  const int silence = LeadingSilence(*recording, recorded);
  if (silence >= recorded) return nullptr;
  // A plain (2D) sound, as LOAD SOUND makes: the software 3D leaves its pan and volume alone.
  audio::SampleRecord* sound =
      audio::AllocSample(audio::kFirstFreeSlot, recorded - silence, kRecordMode | audio::kSampleSoftware,
                         kRecordRate, 255, 128, 0);
  if (sound == nullptr) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(recorded - silence) * 2;
  if (!audio::UploadSampleData(sound, recording->data + 2 * silence, bytes, kRecordMode)) {
    audio::FreeSample(sound);
    return nullptr;
  }
  return sound;
}

// The trimmed recording becomes the number's sound, loaded and owned, at the recording's rate.
void TakeRecordedSound(int number, audio::SampleRecord* sound) {
  DeleteSound(number);
  SoundSlot* slot = GetSoundSlot(number);
  slot->sample = sound;
  slot->channel = kNoChannel;
  slot->frequency = sound->defaultFrequency;
  slot->volume = sound->defaultVolume;
  slot->speed = sound->defaultFrequency;
  slot->ownsSample = 1;
  slot->loaded = 1;
  slot->is3D = 0;
  slot->position3D[0] = slot->position3D[1] = slot->position3D[2] = 0.0f;
}

void PutLittle(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

bool RecordSound(int number, int64_t seconds) {
  SoundSlot* slot = GetSoundSlot(number);
  if (slot == nullptr) return false;
  AbandonRecording();
  if (seconds <= 0) seconds = kDefaultRecordSeconds;
  if (seconds > kMaxRecordSeconds) return false;
  const auto frames = static_cast<int>(seconds * kRecordRate);
  audio::SampleRecord* sample =
      audio::AllocSample(audio::kUnlistedSlot, frames, kRecordMode, kRecordRate, 255, 128, 255);
  if (sample == nullptr) return false;
  slot->sample = sample;
  slot->ownsSample = 0;
  Target() = {number, sample};
  if (!audio::StartRecording(sample, false)) {
    ReleaseTargetSlot(Target());
    audio::FreeSample(sample);
    Target() = {};
    return false;
  }
  return true;
}

int StopRecordingSound() {
  const RecordingTarget target = Target();
  Target() = {};
  if (target.sample == nullptr) return 0;
  audio::StopRecording();
  int recorded = audio::GetRecordPosition();
  if (recorded > target.sample->length) recorded = target.sample->length;
  audio::SampleRecord* sound = TrimmedCopy(target.sample, recorded);
  ReleaseTargetSlot(target);
  audio::FreeSample(target.sample);
  if (sound == nullptr) return 0;
  TakeRecordedSound(target.number, sound);
  return target.number;
}

void AbandonRecording() {
  const RecordingTarget target = Target();
  Target() = {};
  if (target.sample == nullptr) return;
  audio::StopRecording();
  ReleaseTargetSlot(target);
  audio::FreeSample(target.sample);
}

int RecordTarget() { return Target().number; }

std::string WaveFileBytes(const audio::SampleRecord& sample) {
  const uint32_t channels = sample.channels == audio::kSampleStereo ? 2 : 1;
  const uint32_t bits = sample.bits == 16 ? 16 : 8;
  const uint32_t rate = sample.defaultFrequency > 0 ? static_cast<uint32_t>(sample.defaultFrequency) : 0;
  const uint32_t blockAlign = channels * bits / 8;
  const auto dataBytes = static_cast<uint32_t>(sample.data != nullptr ? sample.ByteSize() : 0);
  std::string out;
  out.reserve(44 + dataBytes);
  out += "RIFF";
  PutLittle(out, dataBytes + 36, 4);
  out += "WAVEfmt ";
  PutLittle(out, 16, 4);
  PutLittle(out, 1, 2);  // PCM
  PutLittle(out, channels, 2);
  PutLittle(out, rate, 4);
  PutLittle(out, rate * blockAlign, 4);
  PutLittle(out, blockAlign, 2);
  PutLittle(out, bits, 2);
  out += "data";
  PutLittle(out, dataBytes, 4);
  if (dataBytes == 0) return out;
  // The engine keeps 8-bit data signed; a WAV file holds it unsigned.
  const auto* data = reinterpret_cast<const char*>(sample.data);
  if (bits == 8) {
    for (uint32_t i = 0; i < dataBytes; ++i) out.push_back(static_cast<char>(data[i] ^ 0x80));
  } else {
    out.append(data, dataBytes);
  }
  return out;
}

bool SaveSound(const std::string& path, int number) {
  const SoundSlot* slot = GetSoundSlot(number);
  if (slot == nullptr || slot->sample == nullptr) return false;
  std::string bytes;
  {
    // A sound being recorded is read between the record thread's copies.
    auto hold = audio::HoldRecording();
    bytes = WaveFileBytes(*slot->sample);
  }
  return platform::WriteFileReplacing(path, bytes);
}

}  // namespace qm
