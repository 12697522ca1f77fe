// Shared libraries a program loads by name and calls into (LOAD DLL, CALL DLL). A library is
// opened with everything it needs resolved at once and its symbols kept to itself; a call passes
// up to nine values, each typed as the program's operand is (a 32-bit integer, a single-precision
// float, or the address of a text), and takes the result back typed as the result cell is. The
// calls go through libffi, opened at the first call, so that floats and 64-bit addresses travel in
// the registers the platform's calling convention gives them.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace qm::platform {

inline constexpr int kMaxDllArguments = 9;

// An opened library, or none.
struct DllModule {
  void* handle = nullptr;
  explicit operator bool() const { return handle != nullptr; }
};

// Opens the library a program names: a file found through the file layer (the current folder,
// "\" or "/", any case) first, then a bare name through the system's library search path. None
// when it cannot be loaded (a missing file, a file that is no shared object of this machine).
DllModule LoadDll(const std::string& name);
void FreeDll(DllModule& module);
// The address of the exported function `name`, or null.
void* FindDllFunction(const DllModule& module, const std::string& name);

enum class DllValueKind : uint8_t { Integer, Float, Text, None };

struct DllValue {
  DllValueKind kind = DllValueKind::Integer;
  int32_t integer = 0;
  float real = 0.0F;
  char* text = nullptr;  // an argument's text (never null), a result's text (null allowed)
};

// Calls `function` with the arguments, the result typed as `result.kind` (None: no result is
// taken). False, with `why` set, when the call cannot be made (libffi missing or refusing the
// signature); the function is then not called.
bool CallDllFunction(void* function, std::span<const DllValue> arguments, DllValue& result, std::string& why);

// Forgets the call descriptions kept for functions (their libraries are being unloaded).
void ForgetDllCallDescriptions();

}  // namespace qm::platform
