// QMCompile.log.
#include "app/compile_log.h"

#include "platform/safe_file_write.h"

namespace qm {

// Not synced: every compile rewrites the log, so a machine that stops just after one can cost at
// most that compile's outcome, which compiling again gives back; waiting for the disk instead
// would hold up every compile and every start of a program.
bool WriteCompileLog(const std::string& path, const std::string& text) {
  return platform::WriteFileReplacing(path, text, platform::ReplaceSync::Unsynced) ||
         platform::OverwriteFileInPlace(path, text);
}

}  // namespace qm
