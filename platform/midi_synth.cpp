// FluidSynth's table and the synthesiser of one MIDI file.
#include "platform/midi_synth.h"

#include <fluidsynth.h>

#include <cstdlib>

#include "platform/constant_init.h"
#include "platform/shared_library.h"

namespace qm::platform {
namespace {

// clang-format off
#define QM_FLUID_FUNCTIONS(X) \
  X(new_fluid_settings) \
  X(delete_fluid_settings) \
  X(fluid_settings_setnum) \
  X(fluid_settings_setint) \
  X(fluid_settings_setstr) \
  X(new_fluid_synth) \
  X(delete_fluid_synth) \
  X(fluid_synth_sfload) \
  X(fluid_synth_write_s16) \
  X(fluid_synth_system_reset) \
  X(fluid_synth_get_active_voice_count) \
  X(new_fluid_player) \
  X(delete_fluid_player) \
  X(fluid_player_add_mem) \
  X(fluid_player_play) \
  X(fluid_player_stop) \
  X(fluid_player_get_status) \
  X(fluid_set_log_function)
// clang-format on
QM_LIBRARY_TABLE(FluidFunctions, QM_FLUID_FUNCTIONS)

// FluidSynth's messages would go to the terminal: a failure is reported by our caller instead.
bool ResolveQuietly(const LibraryHandle& library, FluidFunctions& table, std::string& error) {
  // Resolve has to succeed before the table's fluid_set_log_function can be called; on failure the
  // error text comes from Resolve and no handler is changed.
  if (!FluidFunctions::Resolve(library, table, error)) return false;
  // Each of the five levels gets a null handler, so none of them prints anything.
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
    table.fluid_set_log_function(level, nullptr, nullptr);
  return true;
}

// Load opens the library and runs ResolveQuietly on the first call; Open calls it before any other
// FluidSynth call is made.
QM_CONSTINIT LibraryTable<FluidFunctions> gFluidLibrary("libfluidsynth.so.3", ResolveQuietly);

// The table is usable only after gFluidLibrary.Load succeeded. State is reached only through a
// MidiSynth that Open built after a successful Load.
const FluidFunctions& Fluid() { return gFluidLibrary.Functions(); }

constexpr const char* kDefaultSoundfont = "/usr/share/sounds/sf2/default-GM.sf2";

}  // namespace

std::string MidiSoundfontPath() {
  const char* chosen = std::getenv("QUILLMOOR_SOUNDFONT");
  // An empty variable counts as unset: QUILLMOOR_SOUNDFONT="" gives the default path.
  return chosen != nullptr && *chosen != '\0' ? chosen : kDefaultSoundfont;
}

struct MidiSynth::State {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
  std::string midi;

  // Teardown runs in the reverse order of creation. The player is stopped and freed before the
  // synth it drives, and the synth is freed before its settings. Open can fail part way, so each
  // pointer is checked for null.
  ~State() {
    if (player != nullptr) {
      Fluid().fluid_player_stop(player);
      Fluid().delete_fluid_player(player);
    }
    if (synth != nullptr) Fluid().delete_fluid_synth(synth);
    if (settings != nullptr) Fluid().delete_fluid_settings(settings);
  }

  // Any earlier player is stopped and freed before a new one is made. The system reset silences
  // held notes, so a restart begins with no voices left from the last run.
  bool StartPlayer() {
    if (player != nullptr) {
      Fluid().fluid_player_stop(player);
      Fluid().delete_fluid_player(player);
    }
    Fluid().fluid_synth_system_reset(synth);
    player = Fluid().new_fluid_player(synth);
    // The file comes from `midi`, which the State keeps so Restart can hand it to a fresh player.
    // If adding or playing fails, the player stays set and the destructor frees it.
    return player != nullptr && Fluid().fluid_player_add_mem(player, midi.data(), midi.size()) == FLUID_OK &&
           Fluid().fluid_player_play(player) == FLUID_OK;
  }
};

MidiSynth::MidiSynth() : state_(std::make_unique<State>()) {}
MidiSynth::~MidiSynth() = default;

std::unique_ptr<MidiSynth> MidiSynth::Open(std::string_view midi, const std::string& soundfont, int rate,
                                           std::string* why) {
  auto fail = [why](const std::string& reason) -> std::unique_ptr<MidiSynth> {
    if (why != nullptr) *why = reason;
    return nullptr;
  };
  std::string error;
  if (gFluidLibrary.Load(&error) == nullptr) return fail(error);
  // Plain new is used because the constructor is private and std::make_unique cannot reach it.
  std::unique_ptr<MidiSynth> made(new MidiSynth);
  State& s = *made->state_;
  s.settings = Fluid().new_fluid_settings();
  // On each early return `made` is destroyed, and ~State frees whatever was created before the
  // failure.
  if (s.settings == nullptr) return fail("out of memory");
  Fluid().fluid_settings_setnum(s.settings, "synth.sample-rate", rate);
  // Time comes from the samples rendered, never from a clock, and nothing runs on other threads.
  Fluid().fluid_settings_setstr(s.settings, "player.timing-source", "sample");
  Fluid().fluid_settings_setint(s.settings, "synth.cpu-cores", 1);
  Fluid().fluid_settings_setint(s.settings, "synth.dynamic-sample-loading", 0);
  s.synth = Fluid().new_fluid_synth(s.settings);
  if (s.synth == nullptr) return fail("the synthesiser could not be made");
  // The last argument asks FluidSynth to reset the presets to the new soundfont.
  if (Fluid().fluid_synth_sfload(s.synth, soundfont.c_str(), 1) == FLUID_FAILED)
    return fail("the soundfont " + soundfont + " could not be loaded");
  s.midi.assign(midi);
  if (!s.StartPlayer()) return fail("not a MIDI file FluidSynth plays");
  return made;
}

bool MidiSynth::Render(int16_t* stereo, int frames) {
  State& s = *state_;
  // Left samples go at offset 0 and right samples at offset 1, each with a step of 2, which
  // interleaves them. Frame 3 lands in stereo[6] and stereo[7].
  Fluid().fluid_synth_write_s16(s.synth, frames, stereo, 0, 2, stereo, 1, 2);
  // Rendering continues after the player stops while any voice still sounds, so release tails are
  // written before Render reports the end.
  return Fluid().fluid_player_get_status(s.player) == FLUID_PLAYER_PLAYING ||
         Fluid().fluid_synth_get_active_voice_count(s.synth) > 0;
}

bool MidiSynth::Restart() { return state_->StartPlayer(); }

}  // namespace qm::platform
