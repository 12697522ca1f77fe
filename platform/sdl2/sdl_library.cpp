// Opening SDL2 with dlopen and resolving the function table of sdl_library.h.
#include "platform/sdl2/sdl_library.h"

#include <dlfcn.h>

#include "platform/constant_init.h"
#include "platform/shared_library.h"

namespace qm::platform {
namespace {

// Result of the single load attempt. `tried` is set before loading, so a failed load is not tried
// again, and `error` is kept so that every later caller gets the same reason.
struct LoadOutcome {
  bool tried = false;
  bool loaded = false;
  std::string error;
};

// Stays all null unless a load resolved every function, because LoadSdlFunctionsFrom copies a
// table out only when it is complete.
SdlFunctions gSdl;
// Constant-initialised: no start-up code writes its pages.
QM_CONSTINIT LoadOutcome gOutcome;

// dlerror gives null when no loader error is pending, so a fallback text is needed.
std::string LastLoaderError() {
  const char* text = dlerror();
  return text ? text : "unknown error";
}

}  // namespace

bool LoadSdlFunctionsFrom(const char* library, SdlFunctions& functions, std::string& error) {
  // RTLD_NOW resolves the library's own references when it opens, so a broken install fails here
  // rather than at some later SDL call.
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    error = LastLoaderError();
    return false;
  }
  SdlFunctions resolved;
  // The `complete &&` short-circuit stops lookups at the first missing function, so `error` names
  // that one.
  bool complete = true;
  const LibraryHandle sdl{handle, "SDL2"};
#define QM_SDL_RESOLVE(name) \
  complete = complete && ResolveLibraryFunction(sdl, "SDL_" #name, resolved.name, error);
  QM_SDL_FUNCTIONS(QM_SDL_RESOLVE)
#undef QM_SDL_RESOLVE
  if (!complete) {
    dlclose(handle);
    return false;
  }
  // Copied only after every entry resolved, so `functions` never holds a partial table.
  functions = resolved;
  return true;
}

bool LoadSdl(std::string& error) {
  if (!gOutcome.tried) {
    gOutcome.tried = true;
    gOutcome.loaded = LoadSdlFunctionsFrom(kSdlLibraryName, gSdl, gOutcome.error);
  }
  error = gOutcome.error;
  return gOutcome.loaded;
}

// Only reports the first attempt's result; it never starts a load itself.
bool SdlLoaded() { return gOutcome.loaded; }

const SdlFunctions& Sdl() { return gSdl; }

}  // namespace qm::platform
