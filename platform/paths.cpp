// ResolvePath: Windows-style names of files to host paths, matching existing components
// case-insensitively (the rules are in files.h).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files.h"

namespace qm::platform {
namespace {

std::mutex gDriveRootMutex;
std::string gDriveRoot = "/";

std::string DriveRoot() {
  std::lock_guard<std::mutex> lock(gDriveRootMutex);
  return gDriveRoot;
}

bool StartsWithDriveLetter(const std::string& name) {
  return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::vector<std::string> SplitComponents(const std::string& name, std::size_t from) {
  std::vector<std::string> components;
  std::string current;
  for (std::size_t i = from; i <= name.size(); ++i) {
    if (i == name.size() || IsSeparator(name[i])) {
      if (!current.empty() && current != ".") components.push_back(current);
      current.clear();
    } else {
      current += name[i];
    }
  }
  return components;
}

std::string Join(const std::string& base, const std::vector<std::string>& components) {
  std::string path = base;
  for (const std::string& component : components) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += component;
  }
  return path;
}

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The first name in byte order in `folder` that is `component` ignoring case, or "" for none.
std::string MatchInFolder(const std::string& folder, const std::string& component) {
  const std::string folderPath = folder.empty() ? "." : folder;
  DIR* dir = opendir(folderPath.c_str());
  if (!dir) return "";
  std::string best;
  while (dirent* entry = readdir(dir)) {
    std::string candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (!EqualIgnoringAsciiCase(candidate, component)) continue;
    if (best.empty() || candidate < best) best = candidate;
  }
  closedir(dir);
  return best;
}

// How many leading components of `folder` name a folder that exists as given, looked for from the
// deepest up; the whole of `folder` is known to be missing.
std::size_t DeepestPresentFolder(const std::string& base, std::vector<std::string> folder) {
  while (!folder.empty()) {
    folder.pop_back();
    if (folder.empty() || Exists(Join(base, folder))) break;
  }
  return folder.size();
}

// The name under which `component` exists in `folder`, or "" when it does not.
std::string FindInFolder(const std::string& folder, const std::string& component) {
  if (component == "..") return component;
  if (Exists((folder.empty() ? "." : folder) + "/" + component)) return component;
  return MatchInFolder(folder, component);
}

}  // namespace

bool IsPlainHostName(const std::string& name) {
  if (StartsWithDriveLetter(name) || name.find('\\') != std::string::npos) return false;
  const std::vector<std::string> components = SplitComponents(name, 0);
  return std::find(components.begin(), components.end(), "..") == components.end();
}

void SetDriveRoot(const std::string& folder) {
  std::lock_guard<std::mutex> lock(gDriveRootMutex);
  gDriveRoot = folder.empty() ? "/" : folder;
}

std::string ResolvePath(const std::string& name) {
  if (name.empty()) return "";
  bool drive = StartsWithDriveLetter(name);
  std::string base = drive ? DriveRoot() : std::string(IsSeparator(name[0]) ? 1 : 0, '/');
  std::size_t start = drive ? 2 : 0;
  bool absolute = !base.empty();

  const std::vector<std::string> components = SplitComponents(name, start);
  // A name whose every component exists with exactly the case given resolves to itself: one
  // look-up of the whole path instead of one per component. When only the folder does (a file
  // about to be made, a setting file looked for), the last component alone is looked for in it.
  // (".." is resolved by name, not by the folder a link leads to: a name holding it takes the walk.)
  std::vector<std::string> resolved;
  std::size_t next = 0;                          // the first component the walk below looks up
  std::size_t knownMissing = std::string::npos;  // a component known to be missing as given
  if (!components.empty() && std::find(components.begin(), components.end(), "..") == components.end()) {
    std::string path = Join(base, components);
    if (Exists(path)) return path;
    std::vector<std::string> folder(components.begin(), components.end() - 1);
    const std::string folderPath = Join(base, folder);
    if (folder.empty() || Exists(folderPath)) {
      const std::string found = MatchInFolder(folderPath, components.back());  // not there as given
      folder.push_back(found.empty() ? components.back() : found);
      return Join(base, folder);
    }
    // The walk starts in the deepest folder that exists as given: the folders above it would each
    // be found as given, and a program's folder lies deep below the root.
    next = knownMissing = DeepestPresentFolder(base, folder);
    resolved.assign(components.begin(), components.begin() + static_cast<std::ptrdiff_t>(next));
  }

  std::size_t firstMissing = std::string::npos;  // index in `resolved` of the first missing component
  for (std::size_t index = next; index < components.size(); ++index) {
    const std::string& component = components[index];
    if (component == "..") {
      if (!resolved.empty() && resolved.back() != "..") {
        resolved.pop_back();
        if (firstMissing != std::string::npos && resolved.size() <= firstMissing)
          firstMissing = std::string::npos;
      } else if (!absolute) {
        resolved.push_back(component);
      }
      continue;
    }
    std::string found;
    if (firstMissing == std::string::npos) {
      const std::string folderPath = Join(base, resolved);
      found =
          index == knownMissing ? MatchInFolder(folderPath, component) : FindInFolder(folderPath, component);
    }
    if (found.empty()) {
      if (firstMissing == std::string::npos) firstMissing = resolved.size();
      found = component;
    }
    resolved.push_back(found);
  }
  std::string path = Join(base, resolved);
  return path.empty() ? "." : path;
}

}  // namespace qm::platform
