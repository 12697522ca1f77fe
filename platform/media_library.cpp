#include "platform/media_library.h"

#include <libavutil/version.h>
#include <libswscale/version.h>

#include "platform/constant_init.h"
#include "platform/shared_library.h"

namespace qm::platform {
namespace {

// The run-time names of the libraries the headers belong to, so a machine with only the run-time
// packages (no development links) opens the same versions the code was built against.
#define QM_SONAME(base, major) "lib" base ".so." AV_STRINGIFY(major)
constexpr const char* kAvutil = QM_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR);
constexpr const char* kAvcodec = QM_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kAvformat = QM_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kSwscale = QM_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR);
#undef QM_SONAME

struct LoadOutcome {
  bool tried = false;
  bool loaded = false;
  std::string error;
};

VideoFunctions gVideo;
// Constant-initialised: no start-up code writes its pages.
QM_CONSTINIT LoadOutcome gOutcome;

struct Libraries {
  LibraryHandle avutil, avcodec, avformat, swscale;
};

bool OpenVideoLibrary(const char* name, LibraryHandle& library, std::string& error) {
  library = OpenLibrary(name, error);
  return library.handle != nullptr;
}

bool LoadAll(std::string& error) {
  Libraries libraries;
  if (!OpenVideoLibrary(kAvutil, libraries.avutil, error) ||
      !OpenVideoLibrary(kAvcodec, libraries.avcodec, error) ||
      !OpenVideoLibrary(kAvformat, libraries.avformat, error) ||
      !OpenVideoLibrary(kSwscale, libraries.swscale, error))
    return false;
  VideoFunctions functions;
#define QM_VIDEO_RESOLVE(library, name) \
  if (!ResolveLibraryFunction(libraries.library, #name, functions.name, error)) return false;
  QM_VIDEO_FUNCTIONS(QM_VIDEO_RESOLVE)
#undef QM_VIDEO_RESOLVE
  // The libraries stay open for the rest of the process: decoders keep pointers into them.
  gVideo = functions;
  return true;
}

}  // namespace

const VideoFunctions* LoadVideoFunctions(std::string* why) {
  if (!gOutcome.tried) {
    gOutcome.tried = true;
    gOutcome.loaded = LoadAll(gOutcome.error);
  }
  if (!gOutcome.loaded && why != nullptr) *why = gOutcome.error;
  return gOutcome.loaded ? &gVideo : nullptr;
}

const VideoFunctions& Video() { return gVideo; }

}  // namespace qm::platform
