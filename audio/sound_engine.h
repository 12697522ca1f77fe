// The sound engine's process-wide state in one record, the engine lock, the calling convention
// (the last error and its thread rule) and the tables that initialisation makes.
//
// The engine lock: the mixer holds it for each block it mixes, and every change to a channel list,
// the DSP chain or the song list, every change of a channel or a sample the mixer reads, and every
// free of data the mixer reads takes it. It is recursive because song ticks, which run inside a
// block, call the channel functions.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/channel.h"
#include "audio/engine_constants.h"
#include "audio/output_driver.h"
#include "audio/sample.h"
#include "audio/software_3d.h"
#include "audio/song_interface.h"

namespace qm::audio {

struct SoundEngine {
  std::recursive_mutex lock;
  // Set by the mixer around each block; kept for the module players, which read it.
  std::atomic<bool> mixingInProgress{false};
  std::atomic<int> lastError{kSoundOk};
  std::atomic<std::thread::id> initThread{};
  std::atomic<bool> initialised{false};

  int outputType = -1;
  OutputDriverTable* driver = nullptr;
  int driverIndex = -1;
  int mixerType = 4;
  int mixRate = kDefaultMixRate;
  int bufferMs = -1;
  int minHardwareChannels = 0;
  int maxHardwareChannels = 99999;
  int masterVolume = 255;
  float panSeparation = 1.0f;
  uint32_t initFlags = 0;
  bool driverNamesListed = false;
  bool emulatedOutput = false;
  void* outputWindow = nullptr;
  // Set by the device driver when its output advances only when its owner says so: no mixer
  // thread runs, the owner's step mixes each block passed.
  bool outputClocked = false;
  SampleRecord* outputSample = nullptr;  // the primary mix sample on the private output channel

  int softwareChannels = 0;
  int hardwareChannels = 0;
  int channelCount = 0;
  bool sampleTableMade = false;
  std::vector<SampleRecord*> sampleTable;
  std::unique_ptr<ChannelRecord[]> channels;
  ChannelRecord outputChannel;
  ChannelRange softwareRange, hardwareRange;
  ChannelList effectsChannels;  // the effects unit's list: software channels playing effects
  SongList playingSongs;
  Software3D software3D;  // the listener and factors; its position is given to newly attached channels

  std::vector<std::string> outputDriverNames, recordDriverNames;
};

SoundEngine& Engine();
using EngineLock = std::scoped_lock<std::recursive_mutex>;

// The calling convention: on the thread that initialised the engine the last error is cleared on
// entry; calls from other threads leave an unread error in place.
void BeginEngineCall();
// Stores a failure's code; answers false so that `return SoundFail(14);` reads as a failure.
bool SoundFail(int code);
int SoundLastError();

// The tables of an initialised engine: the sample table of 256 entries and the channel array with
// the software set on the first `softwareChannels` channels (all in the effects list), hardware
// channels and the output channel with the driver's set. Marks the engine initialised on the
// calling thread. InitSoundSystem calls it after the driver has started.
bool OpenEngineTables(int mixRate, int softwareChannels, int hardwareChannels);
// Stops every channel, frees every listed sample and the channel array; not initialised after.
void CloseEngineTables();

}  // namespace qm::audio
