// The engine error log.
#include "display/engine_error_log.h"

#include "platform/clock.h"
#include "platform/constant_init.h"
#include "runtime/diagnostics.h"
#include "runtime/settings.h"

namespace qm {
namespace {

// Constant-initialised: no start-up code writes its pages.
QM_CONSTINIT std::string gLastEngineError;

}  // namespace

void LogEngineError(std::string_view sentence) {
  gLastEngineError.assign(sentence.substr(0, kEngineErrorTextLimit));
  if (!DebugModeFlag()) return;
  WriteErrorLogEntry(FormatErrorLogKey(kEngineErrorKind, platform::SystemClock().UtcNow()), gLastEngineError);
}

const std::string& GetLastEngineError() { return gLastEngineError; }

void ClearLastEngineError() { gLastEngineError.clear(); }

}  // namespace qm
