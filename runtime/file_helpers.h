// File tests and copies used by the runtime core and every media subsystem. Names are the
// program's (Windows-style, any case); a name that a stand-alone program carries packed resolves
// to its unpacked copy first, through ResolveMediaPath (runtime/packed_files.h).
#pragma once
#include <cstdint>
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

// The size of the file FileExists finds; 0 when it cannot be opened or its size does not fit
// 31 bits (a program's integers could not hold it).
int32_t GetFileSizeCmd(const std::string& name);
// 1 when the file is read-only for its owner, or when nothing can be asked of the name.
int32_t IsReadOnlyFile(const std::string& name);
// Makes a new empty file: true when it was made (false when the name exists).
bool MakeFile(const std::string& name);
// Moves (or renames) a file or folder; never replaces what is at `target`.
bool MoveFileCmd(const std::string& source, const std::string& target);
// Makes one folder level.
bool MakeDirectory(const std::string& path);
// Removes the folder and what it holds (links removed, never followed). False when nothing is
// at the path, or when the folder is still there afterwards.
bool DeleteDirectory(const std::string& path);

}  // namespace qm
