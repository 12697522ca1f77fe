// The services of the display, 3D, sound, music, input, file and network subsystems that the run
// loop calls: the frame steps around each slice, the set-up and close of a run, and pause and
// resume on activation.
// Each is an interface whose methods do nothing by default; a subsystem's record names its own
// implementation (subsystem.h), and tests install recording ones the same way.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

struct Memblock;

// Display, 2D drawing, sprites, the mouse pointer and the window.
class DisplayServices {
 public:
  static constexpr int32_t kNoDrawRequests = 0;
  virtual ~DisplayServices() = default;

  // BeginFrame while the display is not ready: mark the screen invalid, then, in full screen, try
  // to restore the primary surface (true when the display is usable again).
  virtual void SetScreenInvalid() {}
  virtual bool RestorePrimarySurface() { return false; }
  // BeginFrame.
  virtual void AnimateMousePointer() {}
  virtual void ClearZBuffer() {}
  virtual void RestoreSpriteBackgrounds() {}
  virtual void ProcessDrawRequests() {}
  // The number of queued drawing requests, where the display keeps it: the SYNC ON check reads
  // it every 201 commands, without a call. The place stays valid while these services are in use.
  virtual const int32_t* QueuedDrawRequestCount() { return &kNoDrawRequests; }
  // SyncFrame.
  virtual void ProcessDeferredDeletions() {}
  virtual void UpdateAnimations() {}
  virtual void SaveSpriteBackgrounds() {}
  virtual void DrawSprites() {}
  virtual void PresentFrame() {}
  // Takes the screen capture that F9 requested, if one is pending.
  virtual void TakePendingScreenCapture() {}
  // The snapshot key: saves the screen into `fileName` at the end of the current frame (a frame
  // of the run loop or of the editor).
  virtual void RequestScreenSnapshot(const std::string& /*fileName*/) {}

  // InitGameCore, in its order.
  virtual void ChooseBest3DCard() {}
  virtual void SetFullScreenFlag(bool /*fullScreen*/) {}
  virtual int Best3DDepth() { return 16; }
  virtual bool InitDirectX(bool /*fullScreen*/) { return true; }
  virtual void PlaceRunWindow() {}  // window mode: the start-up position or the whole screen
  virtual bool SetDisplayMode(int /*width*/, int /*height*/, int /*depth*/) { return true; }
  // Ink colours, screen-invalid flag, emulation and T&L switches, requested depth.
  virtual void ResetDisplayDefaults() {}
  virtual bool CreateScreenAreas(int /*width*/, int /*height*/) { return true; }
  virtual void ShowSystemCursor(bool /*show*/) {}
  virtual void ClearScreenSurfaces() {}
  virtual void InitGameData() {}
  virtual void LoadMousePointerBitmap() {}
  virtual void ShowMouse() {}

  // CloseGameCore, in its order.
  virtual void FreeAllAnimations() {}
  virtual void FreeMousePointer() {}
  virtual void FreeMousePointerBitmap() {}
  virtual void FreeGameData() {}
  virtual void CloseDirectX(bool /*sameCard*/) {}
  virtual void RestoreDesktopWindow() {}

  // Resume on activation.
  virtual void FlushVideoMemory() {}
  // The last engine error sentence ("" when none).
  virtual std::string LastEngineError() { return {}; }
  virtual int DisplayWidth() { return 640; }
  virtual int DisplayHeight() { return 480; }
  // True when the mouse position follows the device: the pointer is shown, or the program's
  // display is not a window (there the window's mouse messages move it).
  virtual bool MouseFollowsDevice() { return true; }
  // True while the program's display is a window (SET WINDOW ON, or WINDOWMODE).
  virtual bool WindowModeOn() { return false; }

  // PRINT, PRINTC and INPUT's echo: queue `text` at (x, y) in the print font and move (x, y) past
  // it: to the start of the next line unless `stayOnLine`; with `wrap`, to the next line once x
  // reaches the display's width.
  virtual void QueuePrintText(std::string_view /*text*/, int32_t& /*x*/, int32_t& /*y*/, bool /*stayOnLine*/,
                              bool /*opaque*/, bool /*wrap*/) {}
  // INPUT's erase: queue the cells of `text` at (x, y) painted in the background colour.
  virtual void QueueTextAt(std::string_view /*text*/, int32_t /*x*/, int32_t /*y*/) {}
  // True while the commands draw on the screen (the current bitmap is 0).
  virtual bool DrawingOnScreen() { return true; }

  // Pictures in the memory-block layout (runtime/memblock_layouts.h), for the net messages that
  // carry them: bitmap `number` (0 the screen) or image `number` into `block`, and back. Each
  // raises its own errors and answers true when done. The pictures' depth is the back buffer's
  // bits per pixel (0 while there is none).
  virtual int DisplayDepth() { return 0; }
  virtual bool MakeMemblockFromBitmap(Memblock& /*block*/, int32_t /*number*/) { return false; }
  virtual bool MakeBitmapFromMemblock(const Memblock& /*block*/, int32_t /*number*/) { return false; }
  virtual bool MakeMemblockFromImage(Memblock& /*block*/, int32_t /*number*/) { return false; }
  virtual bool MakeImageFromMemblock(const Memblock& /*block*/, int32_t /*number*/) { return false; }
};

// The 3D engine.
class Engine3DServices {
 public:
  virtual ~Engine3DServices() = default;
  virtual void RenderBackdrop() {}
  virtual void Render3DScene() {}
  virtual void UpdateObjectAnimations() {}
  virtual void Init3DScene() {}
  // A 3D device was made (display set-up or reset): the scene's ambient light and material, the
  // lights and the camera go to it.
  virtual void Device3DCreated() {}
  virtual void ClearViewportColour(uint32_t /*colour*/) {}
  virtual void ClearCameraView(uint32_t /*colour*/) {}
  // Fog, ambient light and camera range defaults (run start and end).
  virtual void Reset3DDefaults() {}
  // The first object made switches the backdrop on (run start).
  virtual void ArmAutomaticBackdrop() {}

  // The display was reset: every limb of every object in use loses its texture.
  virtual void ClearObjectLimbTextures() {}
  // The display made the device again: every light sent to it again, shown or hidden as before.
  virtual void ReapplyAllLights() {}

  // Images as textures (image record indices). The display is about to be reset: every image lets
  // go of its texture (textures still used by objects keep drawing).
  virtual void ReleaseImageTexturesForReset() {}
  // The image record is going away or gets another picture: it lets go of its texture.
  virtual void DetachImageTexture(int32_t /*imageIndex*/) {}
  // LOAD IMAGE and GET IMAGE with a texture flag: the image gets a texture of its own (a new one
  // when it has none or `fresh` is set) with the transparency flag. The texture record index, 0
  // when none could be made.
  virtual int32_t MakeImageTexture(int32_t /*imageIndex*/, int32_t /*transparency*/, bool /*fresh*/) {
    return 0;
  }
  // The image's picture changed: its texture (if any) takes the new pixels.
  virtual void RefreshImageTexture(int32_t /*imageIndex*/, int32_t /*transparency*/) {}

  // What the 3D engine's tables ask of the rest of the engine when they are emptied or freed.
  virtual void ClearTextureList() {}
  virtual void CloseStaticWorld() {}
  // Frees what an object or mesh record owns; also called for records not in use.
  virtual void FreeObjectResources(int32_t /*objectIndex*/) {}
  virtual void FreeMeshArrays(int32_t /*meshIndex*/) {}
  virtual void FreeTextureBatchList() {}
  virtual void ReleaseTexture(int32_t /*textureIndex*/, bool /*forced*/) {}

  // Meshes in the memory-block layout (runtime/memblock_layouts.h), for the net messages that
  // carry them: mesh `number` into `block`, and back. Each raises its own errors and answers true
  // when done.
  virtual bool MakeMemblockFromMesh(Memblock& /*block*/, int32_t /*number*/) { return false; }
  virtual bool MakeMeshFromMemblock(const Memblock& /*block*/, int32_t /*number*/) { return false; }
};

// Sound effects and the 3D listener; provided by audio/.
class SoundServices {
 public:
  virtual ~SoundServices() = default;
  virtual void UpdateSound() {}
  virtual void Update3DSound() {}
  virtual void ResetSound3D() {}
  virtual void DeleteAllSounds() {}
  virtual void PauseAllSounds() {}
  virtual void ResumeAllSounds() {}
  // Sounds in the memory-block layout (runtime/memblock_layouts.h), for the net messages that
  // carry them; each raises its own errors and answers true when done.
  virtual bool MakeMemblockFromSound(Memblock& /*block*/, int32_t /*number*/) { return false; }
  virtual bool MakeSoundFromMemblock(const Memblock& /*block*/, int32_t /*number*/) { return false; }
};

// Music; provided by music/.
class MusicServices {
 public:
  virtual ~MusicServices() = default;
  virtual void UpdateMusic() {}
  virtual void DeleteAllMusic() {}
  virtual void PauseAllMusic() {}
  virtual void ResumeAllMusic() {}
};

// Keyboard, mouse and control devices; provided by io/.
class InputServices {
 public:
  virtual ~InputServices() = default;
  // Reads keyboard, mouse and control device into the input state (every run-loop pass, while
  // input is active and the display ready).
  virtual void ReadInputState() {}
  // The end of a frame: the motion the input state summed over the frame starts again.
  virtual void ClearFrameMotion() {}
  // A program in a window with the pointer hidden: the window's mouse messages set the position
  // (display pixels) and the buttons (1 left, 2 right, 0 released) instead of the device.
  virtual void SetMousePositionFromWindow(int32_t /*x*/, int32_t /*y*/) {}
  virtual void SetMouseButtonsFromWindow(uint16_t /*buttons*/) {}
  // The mouse as the input state holds it: the display's pointer and the runtime command line
  // follow it.
  virtual int32_t MouseX() { return 320; }
  virtual int32_t MouseY() { return 240; }
  virtual uint16_t MouseButtons() { return 0; }
  virtual void AcquireInputDevices() {}
  virtual void UnacquireInputDevices() {}
  virtual void ReleaseForceEffects() {}
  // Whether the screen-saver and system keys are taken (DISABLE SYSTEMKEYS); false at run edges.
  virtual void SetScreenSaverRunning(bool /*running*/) {}
};

// Files, loaded DLLs and launched processes; provided by io/.
class FileServices {
 public:
  virtual ~FileServices() = default;
  // While the display is not ready: forget an EXECUTE FILE process once it has ended.
  virtual void PollLaunchedProcess() {}
  // Frees the loaded DLL slots (FreeRuntimeData).
  virtual void FreeDllSlots() {}
};

// The network and FTP; provided by the network commands' folder.
class NetServices {
 public:
  virtual ~NetServices() = default;
  virtual void FtpDisconnectAndHangUp() {}
};

struct FrameServices {
  DisplayServices* display;
  Engine3DServices* engine3d;
  SoundServices* sound;
  MusicServices* music;
  InputServices* input;
  FileServices* files;
  NetServices* net;
};

// The services in use; each defaults to one that does nothing (installed by InstallSubsystems).
FrameServices& Services();

}  // namespace qm
