// Names of results and formats, for messages and test output.
#include "platform/display/display_result.h"
#include "platform/display/pixel_format.h"

namespace qm::platform {

// Looks up the name by the enumerator's underlying value, so kNames must stay in exactly the order
// DisplayResult declares its values; adding a result means adding its name at the same place.
const char* DisplayResultName(DisplayResult result) {
  static const char* const kNames[] = {"Ok",          "InvalidRect",     "InvalidParams", "InvalidCaps",
                                       "SurfaceLost", "WasStillDrawing", "SurfaceBusy",   "NotLocked",
                                       "Unsupported", "OutOfMemory",     "InvalidMode",   "NoExclusiveMode",
                                       "NotFound",    "Generic"};
  return kNames[static_cast<int>(result)];
}

// Indexed the same way: the thirteen names match PixelFormat from R5G6B5 (0) to P8 (12).
const char* PixelFormatName(PixelFormat format) {
  static const char* const kNames[] = {"R5G6B5",   "X1R5G5B5", "R8G8B8", "X8R8G8B8", "DXT1",
                                       "DXT2",     "DXT3",     "DXT4",   "DXT5",     "A1R5G5B5",
                                       "A4R4G4B4", "A8R8G8B8", "P8"};
  return kNames[static_cast<int>(format)];
}

}  // namespace qm::platform
