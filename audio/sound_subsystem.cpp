// The sound subsystem's record and the engine's start and close for the system.
#include "audio/sound_subsystem.h"

#include "audio/animation_sound_output.h"
#include "audio/capture_driver.h"
#include "audio/cd_audio.h"
#include "audio/device_output.h"
#include "audio/music_slots.h"
#include "audio/sound_commands.h"
#include "audio/sound_engine.h"
#include "audio/sound_listener.h"
#include "audio/sound_slots.h"
#include "audio/sound_system.h"
#include "platform/clock.h"
#include "runtime/frame_services.h"

namespace qm {
namespace {

constexpr int kProgramMixRate = 44100;
constexpr int kProgramSoftwareChannels = 32;
constexpr int kProgramBufferMs = 40;

struct SoundStart {
  bool attempted = false;
  bool ready = false;
  uint32_t lastAdvanceMs = 0;
};

SoundStart& Start() {
  static SoundStart start;
  return start;
}

// A clocked output moves with the program's clock: each frame plays (and mixes) the time since
// the last one.
void AdvanceClockedOutputToNow() {
  SoundStart& start = Start();
  if (!start.ready || !audio::Engine().outputClocked) return;
  const uint32_t now = platform::TimeMs();
  const uint32_t elapsed = now - start.lastAdvanceMs;
  start.lastAdvanceMs = now;
  const auto frames = static_cast<uint64_t>(elapsed) * kProgramMixRate / 1000;
  const int clamped = static_cast<int>(frames > 0x7fffffff ? 0x7fffffff : frames);
  audio::AdvanceClockedCapture(clamped);
  audio::AdvanceClockedOutput(clamped);
}

class EngineSoundServices : public SoundServices {
 public:
  void UpdateSound() override { AdvanceClockedOutputToNow(); }
  void Update3DSound() override { qm::Update3DSound(); }
  void ResetSound3D() override { qm::ResetSound3D(); }
  void DeleteAllSounds() override { qm::DeleteAllSounds(); }
  void PauseAllSounds() override { qm::PauseAllSounds(); }
  void ResumeAllSounds() override { qm::ResumeAllSounds(); }
  // For the net messages: without a ready engine no sound ever loads, and a missing one is no error.
  bool MakeMemblockFromSound(Memblock& block, int32_t number) override {
    if (!InitialiseSound() && !GetSoundSlot(number)->loaded) return false;
    return qm::MakeMemblockFromSound(block, number);
  }
  bool MakeSoundFromMemblock(const Memblock& block, int32_t number) override {
    InitialiseSound();
    return qm::MakeSoundFromMemblock(block, number);
  }
};

EngineSoundServices gSoundServices;

// The run's start: no sounds, and the listener's remembered values all zero.
void ClearSoundRunTables() {
  ClearSoundTables();
  ClearListenerState();
}

// The music of the run: updated every frame, paused with the window, deleted after every run.
class EngineMusicServices : public MusicServices {
 public:
  void UpdateMusic() override { qm::UpdateMusic(); }
  void DeleteAllMusic() override { qm::DeleteAllMusic(); }
  void PauseAllMusic() override { qm::PauseAllMusic(); }
  void ResumeAllMusic() override { qm::ResumeAllMusic(); }
};

EngineMusicServices gMusicServices;

constexpr const CommandFamily* kSoundFamilies[] = {&kSoundCommandFamily, &kSound3DCommandFamily,
                                                   &kSoundRecordingCommandFamily, &kMemblockSoundFamily,
                                                   &kMusicCommandFamily};

constexpr Subsystem SoundSubsystem() {
  Subsystem sound;
  sound.name = "sound";
  sound.families = kSoundFamilies;
  sound.resetTables = ClearSoundRunTables;
  sound.systemEnd = CloseSound;
  sound.services.sound = &gSoundServices;
  sound.services.music = &gMusicServices;
  sound.services.animationSound = &audio::gEngineAnimationSound;
  return sound;
}

}  // namespace

bool InitialiseSound() {
  SoundStart& start = Start();
  if (start.attempted) return start.ready;
  start.attempted = true;
  audio::InstallDeviceDriver();
  audio::SetOutputType(audio::kOutputDirectSound);
  audio::SetMixerType(0);
  audio::SetBufferSizeMs(kProgramBufferMs);
  start.ready = audio::InitSoundSystem(kProgramMixRate, kProgramSoftwareChannels, 0);
  start.lastAdvanceMs = platform::TimeMs();
  if (start.ready) ResetSound3D();
  return start.ready;
}

bool SoundReady() { return Start().ready; }

void CloseSound() {
  SoundStart& start = Start();
  DeleteAllMusic();
  audio::CloseCdDevice();
  if (!start.attempted) return;
  DeleteAllSounds();
  ClearSoundTables();
  audio::CloseSoundSystem();
  start = SoundStart{};
}

constinit const Subsystem kSoundSubsystem = SoundSubsystem();

}  // namespace qm
