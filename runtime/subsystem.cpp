// Installing the subsystems' records: handlers, fused pairs, services and life-cycle steps.
#include "runtime/subsystem.h"

#include <string>
#include <vector>

#include "runtime/animation_sound.h"
#include "runtime/arrays.h"
#include "runtime/command_line_overlay.h"
#include "runtime/compiler_services.h"
#include "runtime/editor_services.h"
#include "runtime/frame_services.h"

namespace qm {
namespace {

// Where animations' sound tracks go while no sound engine takes them: nowhere.
class DroppedAnimationSound : public AnimationSoundOutput {
 public:
  // Drops every track and every sample it is given.
  void BeginTrack(int, int, int) override {}
  void WriteSamples(int, const int16_t*, std::size_t) override {}
  void EndTrack(int) override {}
};

// Holds only pointers, so the Subsystem records must outlive their installation.
std::vector<const Subsystem*> gInstalled;

// The do-nothing defaults, in use where no installed subsystem provides the service.
DisplayServices gDefaultDisplay;
Engine3DServices gDefaultEngine3D;
SoundServices gDefaultSound;
MusicServices gDefaultMusic;
InputServices gDefaultInput;
FileServices gDefaultFiles;
NetServices gDefaultNet;
CommandLineOverlay gDefaultCommandLine;
CompilerServices gDefaultCompiler;
const EditorServices gDefaultEditor;
DroppedAnimationSound gDefaultAnimationSound;

// Points at the defaults from the start, so Services() works even before anything is installed.
FrameServices gFrameServices{&gDefaultDisplay, &gDefaultEngine3D, &gDefaultSound, &gDefaultMusic,
                             &gDefaultInput,   &gDefaultFiles,    &gDefaultNet};
CommandLineOverlay* gCommandLine = &gDefaultCommandLine;
CompilerServices* gCompiler = &gDefaultCompiler;
const EditorServices* gEditor = &gDefaultEditor;
AnimationSoundOutput* gAnimationSound = &gDefaultAnimationSound;

template <typename Service>
Service* OrDefault(Service* offered, Service& fallback) {
  return offered != nullptr ? offered : &fallback;
}

// Takes `offered` into `slot`, unless another subsystem (`owner`) took the slot already.
template <typename Service>
void Claim(Service* offered, Service*& slot, const Subsystem*& owner, const Subsystem& subsystem,
           const char* slotName) {
  // Slots start empty in CollectServices, so a filled slot means an earlier record in the list
  // claimed it. If A and B both offer sound, the message reads "the service slot 'sound' is
  // provided by both subsystem 'A' and subsystem 'B'".
  if (offered == nullptr) return;
  if (slot != nullptr) {
    throw SubsystemConflict(std::string("the service slot '") + slotName +
                            "' is provided by both subsystem '" + owner->name + "' and subsystem '" +
                            subsystem.name + "'");
  }
  slot = offered;
  owner = &subsystem;
}

// The services the records name, each slot from its one provider. Throws SubsystemConflict when
// two records name one slot.
SubsystemServices CollectServices(std::span<const Subsystem* const> subsystems) {
  // Works on a local copy, so a throw leaves the installed services and tables as they were.
  SubsystemServices services;
  // Kept only so a conflict message can name the earlier provider.
  struct Owners {
    const Subsystem *display = nullptr, *engine3d = nullptr, *sound = nullptr, *music = nullptr,
                    *input = nullptr, *files = nullptr, *net = nullptr, *commandLine = nullptr,
                    *compiler = nullptr, *editor = nullptr, *animationSound = nullptr;
  } owners;
  for (const Subsystem* subsystem : subsystems) {
    const SubsystemServices& offered = subsystem->services;
    Claim(offered.display, services.display, owners.display, *subsystem, "display");
    Claim(offered.engine3d, services.engine3d, owners.engine3d, *subsystem, "engine3d");
    Claim(offered.sound, services.sound, owners.sound, *subsystem, "sound");
    Claim(offered.music, services.music, owners.music, *subsystem, "music");
    Claim(offered.input, services.input, owners.input, *subsystem, "input");
    Claim(offered.files, services.files, owners.files, *subsystem, "files");
    Claim(offered.net, services.net, owners.net, *subsystem, "net");
    Claim(offered.commandLine, services.commandLine, owners.commandLine, *subsystem, "commandLine");
    Claim(offered.compiler, services.compiler, owners.compiler, *subsystem, "compiler");
    Claim(offered.editor, services.editor, owners.editor, *subsystem, "editor");
    Claim(offered.animationSound, services.animationSound, owners.animationSound, *subsystem,
          "animationSound");
  }
  return services;
}

void InstallServices(const SubsystemServices& services) {
  // Every slot is reassigned, so a service from an earlier install that the new list does not
  // provide goes back to its default.
  gFrameServices = FrameServices{
      OrDefault(services.display, gDefaultDisplay), OrDefault(services.engine3d, gDefaultEngine3D),
      OrDefault(services.sound, gDefaultSound),     OrDefault(services.music, gDefaultMusic),
      OrDefault(services.input, gDefaultInput),     OrDefault(services.files, gDefaultFiles),
      OrDefault(services.net, gDefaultNet)};
  gCommandLine = OrDefault(services.commandLine, gDefaultCommandLine);
  gCompiler = OrDefault(services.compiler, gDefaultCompiler);
  gEditor = services.editor != nullptr ? services.editor : &gDefaultEditor;
  // The cast makes both arguments the base type, so the template deduces AnimationSoundOutput.
  gAnimationSound =
      OrDefault(services.animationSound, static_cast<AnimationSoundOutput&>(gDefaultAnimationSound));
}

}  // namespace

void InstallSubsystems(std::span<const Subsystem* const> subsystems) {
  // Collected first so a SubsystemConflict throws before the list and the tables are touched.
  const SubsystemServices services = CollectServices(subsystems);
  gInstalled.assign(subsystems.begin(), subsystems.end());
  ClearCommandRegistrations();
  ClearCommandFusions();
  ClearCommandVariants();
  ClearThreadedForms();
  ClearElementAddressReaders();
  // Registered in list order, then family order, so a later row for the same id replaces the
  // earlier handler. Within a family, fusions, variants, threaded forms and address readers are
  // registered before the rows.
  for (const Subsystem* subsystem : gInstalled) {
    for (const CommandFamily* family : subsystem->families) {
      RegisterCommandFusions(family->fusions);
      RegisterCommandVariants(family->variants);
      RegisterThreadedForms(family->threaded);
      RegisterElementAddressReaders(family->elementAddressReaders);
      RegisterCommands(family->rows);
    }
  }
  // Services go in last, after every table has been filled.
  InstallServices(services);
}

// A view of gInstalled: a span taken earlier must not be used after the next InstallSubsystems
// reassigns the vector.
std::span<const Subsystem* const> InstalledSubsystems() { return gInstalled; }

FrameServices& Services() { return gFrameServices; }
// These accessors never return null, because each slot falls back to its default.
CommandLineOverlay& CommandLine() { return *gCommandLine; }
CompilerServices& Compiler() { return *gCompiler; }
const EditorServices& Editor() { return *gEditor; }
AnimationSoundOutput& AnimationSound() { return *gAnimationSound; }

void RunSubsystemSteps(RunStep Subsystem::*step) {
  for (const Subsystem* subsystem : gInstalled) {
    // The step is a pointer to a member, as in RunSubsystemSteps(&Subsystem::runEnd); empty steps
    // are skipped.
    if (const RunStep run = subsystem->*step) run();
  }
}

}  // namespace qm
