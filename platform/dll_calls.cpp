// Program-loaded shared libraries through dlopen, and calls into them through libffi.
#include "platform/dll_calls.h"

#include <dlfcn.h>
#include <ffi.h>

#include <array>
#include <map>
#include <utility>

#include "platform/constant_init.h"
#include "platform/files.h"
#include "platform/shared_library.h"

namespace qm::platform {
namespace {

// These are the libffi functions and type objects this file uses. gFfiLibrary resolves them when
// CallDllFunction first asks for them through Load.
#define QM_FFI_FUNCTIONS(X) \
  X(ffi_prep_cif) X(ffi_call) X(ffi_type_sint32) X(ffi_type_float) X(ffi_type_pointer) X(ffi_type_void)
QM_LIBRARY_TABLE(FfiFunctions, QM_FFI_FUNCTIONS)
QM_CONSTINIT LibraryTable<FfiFunctions> gFfiLibrary("libffi.so.8", FfiFunctions::Resolve);

// Names with either slash or a drive letter ("C:...") count as paths, and LoadDll will not search
// the library path for them.
bool HasSeparatorOrDrive(const std::string& name) {
  if (name.find_first_of("/\\") != std::string::npos) return true;
  return name.size() >= 2 && name[1] == ':';
}

// One prepared call description per function and signature: the description points into its
// own argument-type array, so entries must not move (a map's nodes do not).
struct CallDescription {
  ffi_cif cif{};
  std::array<ffi_type*, kMaxDllArguments> argumentTypes{};
};
using CallKey = std::pair<void*, std::string>;
std::map<CallKey, CallDescription> gCallDescriptions;

ffi_type* TypeOf(const FfiFunctions& ffi, DllValueKind kind) {
  switch (kind) {
    case DllValueKind::Integer:
      return ffi.ffi_type_sint32;
    case DllValueKind::Float:
      return ffi.ffi_type_float;
    case DllValueKind::Text:
      return ffi.ffi_type_pointer;
    case DllValueKind::None:
      break;
  }
  return ffi.ffi_type_void;
}

// The signature as letters, result first: the key of the call description.
std::string SignatureOf(std::span<const DllValue> arguments, DllValueKind result) {
  // Each kind becomes a digit, result first: an Integer result with Float and Text arguments gives
  // "012".
  std::string letters(1, static_cast<char>('0' + static_cast<int>(result)));
  for (const DllValue& argument : arguments)
    letters += static_cast<char>('0' + static_cast<int>(argument.kind));
  return letters;
}

const CallDescription* DescriptionFor(const FfiFunctions& ffi, void* function,
                                      std::span<const DllValue> arguments, DllValueKind result) {
  // The key holds the address and the signature, so one function called with different argument
  // kinds gets a separate description for each.
  CallKey key{function, SignatureOf(arguments, result)};
  auto found = gCallDescriptions.find(key);
  if (found != gCallDescriptions.end()) return &found->second;
  CallDescription description;
  // Slots past the argument count stay null.
  for (std::size_t i = 0; i < arguments.size(); ++i)
    description.argumentTypes[i] = TypeOf(ffi, arguments[i].kind);
  // The types are copied into the map node before ffi_prep_cif runs, so the cif points at the
  // node's array rather than at the local one.
  auto [entry, added] = gCallDescriptions.emplace(std::move(key), description);
  CallDescription& kept = entry->second;
  const ffi_status status =
      ffi.ffi_prep_cif(&kept.cif, FFI_DEFAULT_ABI, static_cast<unsigned>(arguments.size()),
                       TypeOf(ffi, result), kept.argumentTypes.data());
  if (status != FFI_OK) {
    // A refused signature leaves no half-prepared entry behind; a later call tries again.
    gCallDescriptions.erase(entry);
    return nullptr;
  }
  return &kept;
}

// Where libffi reads an argument from: the value's own field (for a text, the pointer itself).
const void* AddressOf(const DllValue& value) {
  // The address points inside the caller's DllValue, so the arguments must outlive ffi_call.
  switch (value.kind) {
    case DllValueKind::Float:
      return &value.real;
    case DllValueKind::Text:
      return &value.text;
    default:
      return &value.integer;
  }
}

}  // namespace

DllModule LoadDll(const std::string& name) {
  if (name.empty()) return {};
  const std::string path = ResolvePath(name);
  if (FileExists(path)) {
    // A path with a "/" is opened as that file, never looked up in the search path.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    return DllModule{dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)};
  }
  // A path that was not found fails here instead of falling back to the search path.
  if (HasSeparatorOrDrive(name)) return {};
  return DllModule{dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)};
}

void FreeDll(DllModule& module) {
  if (module.handle != nullptr) dlclose(module.handle);
  // Clearing the handle makes a second FreeDll do nothing.
  module.handle = nullptr;
}

void* FindDllFunction(const DllModule& module, const std::string& name) {
  if (module.handle == nullptr || name.empty()) return nullptr;
  return dlsym(module.handle, name.c_str());
}

bool CallDllFunction(void* function, std::span<const DllValue> arguments, DllValue& result,
                     std::string& why) {
  // More than kMaxDllArguments would overrun the fixed type and value arrays.
  if (function == nullptr || arguments.size() > kMaxDllArguments) {
    why = "no function to call";
    return false;
  }
  const FfiFunctions* ffi = gFfiLibrary.Load(&why);
  if (ffi == nullptr) return false;
  const CallDescription* description = DescriptionFor(*ffi, function, arguments, result.kind);
  if (description == nullptr) {
    why = "libffi refused the call's signature";
    return false;
  }
  std::array<void*, kMaxDllArguments> values{};
  // ffi_call takes non-const value pointers; it only reads the arguments through them.
  for (std::size_t i = 0; i < arguments.size(); ++i) values[i] = const_cast<void*>(AddressOf(arguments[i]));
  // libffi writes a whole register's width for results narrower than it.
  union {
    ffi_arg integer;
    float real;
    void* pointer;
  } returned{};
  ffi->ffi_call(const_cast<ffi_cif*>(&description->cif), reinterpret_cast<void (*)()>(function), &returned,
                values.data());
  switch (result.kind) {
    case DllValueKind::Integer:
      // The register-wide value is narrowed back to the 32-bit integer the result cell holds.
      result.integer = static_cast<int32_t>(returned.integer);
      break;
    case DllValueKind::Float:
      result.real = returned.real;
      break;
    case DllValueKind::Text:
      result.text = static_cast<char*>(returned.pointer);
      break;
    case DllValueKind::None:
      break;
  }
  return true;
}

// Every kept description is dropped, and the next call to any function prepares a new one.
void ForgetDllCallDescriptions() { gCallDescriptions.clear(); }

}  // namespace qm::platform
