// File tests and copies used by the runtime core and every media subsystem. Names are the
// program's (Windows-style, any case); a name that a stand-alone program carries packed resolves
// to its unpacked copy first, through ResolveMediaPath (runtime/packed_files.h).
#pragma once
#include <string>

namespace qm {

// True when the file (after the packed lookup) opens for reading.
bool FileExists(const std::string& name);
// Copies `source` to `target`, which must not exist yet. A missing source raises runtime
// warning 105 and counts as done (true); otherwise true when the copy was made.
bool CopyFileChecked(const std::string& source, const std::string& target);
// Deletes the file when FileExists finds it: true when it was there and is gone.
bool DeleteFileIfExists(const std::string& name);
// True when a file or folder of that name exists.
bool PathExists(const std::string& path);

}  // namespace qm
