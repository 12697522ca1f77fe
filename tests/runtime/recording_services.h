// Frame services that write the name of every step called into one shared log, so a test can
// compare the order of the frame steps with the expected one.
#pragma once
#include <string>
#include <vector>

#include "runtime/frame_services.h"
#include "runtime/subsystem.h"

namespace qm::test {

// One log shared by all recorders, so calls to different services keep a single global order.
struct CallLog {
  std::vector<std::string> calls;
  void Add(const char* name) { calls.emplace_back(name); }
};

// Logs every display step by name. QueuedDrawRequestCount and LastEngineError only return fields.
// The steps returning bool report the matching public field, so a test can make one step fail.
class RecordingDisplay : public DisplayServices {
 public:
  explicit RecordingDisplay(CallLog& log) : log_(log) {}
  void SetScreenInvalid() override { log_.Add("SetScreenInvalid"); }
  // restoreSucceeds defaults to false, so an inactive display stays inactive until a test sets it.
  bool RestorePrimarySurface() override {
    log_.Add("RestorePrimarySurface");
    return restoreSucceeds;
  }
  void AnimateMousePointer() override { log_.Add("AnimateMousePointer"); }
  void ClearZBuffer() override { log_.Add("ClearZBuffer"); }
  void RestoreSpriteBackgrounds() override { log_.Add("RestoreSpriteBackgrounds"); }
  void ProcessDrawRequests() override { log_.Add("ProcessDrawRequests"); }
  // Returns a pointer to the field, so a test can change the count after it was handed out; this
  // call is not logged.
  const int32_t* QueuedDrawRequestCount() override { return &queuedDrawRequests; }
  void ProcessDeferredDeletions() override { log_.Add("ProcessDeferredDeletions"); }
  void UpdateAnimations() override { log_.Add("UpdateAnimations"); }
  void SaveSpriteBackgrounds() override { log_.Add("SaveSpriteBackgrounds"); }
  void DrawSprites() override { log_.Add("DrawSprites"); }
  void PresentFrame() override { log_.Add("PresentFrame"); }
  void TakePendingScreenCapture() override { log_.Add("TakePendingScreenCapture"); }
  void ChooseBest3DCard() override { log_.Add("ChooseBest3DCard"); }
  void SetFullScreenFlag(bool) override { log_.Add("SetFullScreenFlag"); }
  bool InitDirectX(bool) override {
    log_.Add("InitDirectX");
    return initDirectXSucceeds;
  }
  void PlaceRunWindow() override { log_.Add("PlaceRunWindow"); }
  bool SetDisplayMode(int, int, int) override {
    log_.Add("SetDisplayMode");
    return setDisplayModeSucceeds;
  }
  void ResetDisplayDefaults() override { log_.Add("ResetDisplayDefaults"); }
  bool CreateScreenAreas(int, int) override {
    log_.Add("CreateScreenAreas");
    return createScreenAreasSucceeds;
  }
  void ShowSystemCursor(bool) override { log_.Add("ShowSystemCursor"); }
  void ClearScreenSurfaces() override { log_.Add("ClearScreenSurfaces"); }
  void InitGameData() override { log_.Add("InitGameData"); }
  void LoadMousePointerBitmap() override { log_.Add("LoadMousePointerBitmap"); }
  void ShowMouse() override { log_.Add("ShowMouse"); }
  void FreeAllAnimations() override { log_.Add("FreeAllAnimations"); }
  void FreeMousePointer() override { log_.Add("FreeMousePointer"); }
  void FreeMousePointerBitmap() override { log_.Add("FreeMousePointerBitmap"); }
  void FreeGameData() override { log_.Add("FreeGameData"); }
  void CloseDirectX(bool) override { log_.Add("CloseDirectX"); }
  void RestoreDesktopWindow() override { log_.Add("RestoreDesktopWindow"); }
  void FlushVideoMemory() override { log_.Add("FlushVideoMemory"); }
  std::string LastEngineError() override { return lastEngineError; }

  // Defaults: restoring the primary surface fails, and the three set-up steps succeed.
  bool restoreSucceeds = false;
  bool initDirectXSucceeds = true;
  bool setDisplayModeSucceeds = true;
  bool createScreenAreasSucceeds = true;
  int32_t queuedDrawRequests = 0;
  std::string lastEngineError;

 private:
  // Held by reference, so the log must outlive the recorder; RecordingServices declares its log
  // first for that reason.
  CallLog& log_;
};

// Each 3D engine step only logs its name; colour arguments are ignored.
class RecordingEngine3D : public Engine3DServices {
 public:
  explicit RecordingEngine3D(CallLog& log) : log_(log) {}
  void RenderBackdrop() override { log_.Add("RenderBackdrop"); }
  void Render3DScene() override { log_.Add("Render3DScene"); }
  void UpdateObjectAnimations() override { log_.Add("UpdateObjectAnimations"); }
  void Init3DScene() override { log_.Add("Init3DScene"); }
  void ClearViewportColour(uint32_t) override { log_.Add("ClearViewportColour"); }
  void ClearCameraView(uint32_t) override { log_.Add("ClearCameraView"); }
  void Reset3DDefaults() override { log_.Add("Reset3DDefaults"); }
  void ArmAutomaticBackdrop() override { log_.Add("ArmAutomaticBackdrop"); }

 private:
  CallLog& log_;
};

// One object serves both the sound and the music slot, so their calls share one order in the log.
class RecordingSound : public SoundServices, public MusicServices {
 public:
  explicit RecordingSound(CallLog& log) : log_(log) {}
  void UpdateSound() override { log_.Add("UpdateSound"); }
  void Update3DSound() override { log_.Add("Update3DSound"); }
  void UpdateMusic() override { log_.Add("UpdateMusic"); }
  void ResetSound3D() override { log_.Add("ResetSound3D"); }
  void DeleteAllMusic() override { log_.Add("DeleteAllMusic"); }
  void DeleteAllSounds() override { log_.Add("DeleteAllSounds"); }
  void PauseAllMusic() override { log_.Add("PauseAllMusic"); }
  void PauseAllSounds() override { log_.Add("PauseAllSounds"); }
  void ResumeAllMusic() override { log_.Add("ResumeAllMusic"); }
  void ResumeAllSounds() override { log_.Add("ResumeAllSounds"); }

 private:
  CallLog& log_;
};

// One object fills the input, file and network slots; each call only logs its name.
class RecordingSystem : public InputServices, public FileServices, public NetServices {
 public:
  explicit RecordingSystem(CallLog& log) : log_(log) {}
  void ReadInputState() override { log_.Add("ReadInputState"); }
  void AcquireInputDevices() override { log_.Add("AcquireInputDevices"); }
  void UnacquireInputDevices() override { log_.Add("UnacquireInputDevices"); }
  void ReleaseForceEffects() override { log_.Add("ReleaseForceEffects"); }
  void FtpDisconnectAndHangUp() override { log_.Add("FtpDisconnectAndHangUp"); }
  void PollLaunchedProcess() override { log_.Add("PollLaunchedProcess"); }
  void FreeDllSlots() override { log_.Add("FreeDllSlots"); }
  void ClearFrameMotion() override { log_.Add("ClearFrameMotion"); }
  void SetScreenSaverRunning(bool) override { log_.Add("SetScreenSaverRunning"); }

 private:
  CallLog& log_;
};

// The slots the recording services fill: the sound recorder is the music one too, the system
// recorder the input, file and network one.
inline SubsystemServices ServicesOf(DisplayServices& display, Engine3DServices& engine3d,
                                    RecordingSound& sound, RecordingSystem& system) {
  // Slots not assigned here keep the defaults of SubsystemServices.
  SubsystemServices services;
  services.display = &display;
  services.engine3d = &engine3d;
  services.sound = &sound;
  services.music = &sound;
  services.input = &system;
  services.files = &system;
  services.net = &system;
  return services;
}

// All four in a subsystem whose table reset is recorded too, installed after the subsystems
// already installed for the life of the object.
struct RecordingServices {
  // Declared before the recorders, which bind to it in their initialisers, so it is built first
  // and destroyed last.
  CallLog log;
  RecordingDisplay display{log};
  RecordingEngine3D engine3d{log};
  RecordingSound sound{log};
  RecordingSystem system{log};
  Subsystem record;

  // Copies the currently installed list, appends this object's subsystem and installs the result.
  // Its reset hook and every service call then reach this log.
  RecordingServices() : previous_(InstalledSubsystems().begin(), InstalledSubsystems().end()) {
    current = &log;
    record.name = "recording";
    // The hook captures nothing, so it reaches the log through the static current pointer.
    record.resetTables = [] { current->Add("ResetTables"); };
    record.services = ServicesOf(display, engine3d, sound, system);
    std::vector<const Subsystem*> list = previous_;
    list.push_back(&record);
    // The installed list is kept in a member for the life of the object.
    installed_ = list;
    InstallSubsystems(installed_);
  }
  // Reinstalls exactly the list found at construction and clears current. Because current is one
  // static, two live objects would send ResetTables to the later one's log.
  ~RecordingServices() {
    InstallSubsystems(previous_);
    current = nullptr;
  }

  // Set only while a RecordingServices exists; the reset hook must not run outside that span.
  static inline CallLog* current = nullptr;

 private:
  std::vector<const Subsystem*> previous_;
  std::vector<const Subsystem*> installed_;
};

}  // namespace qm::test
