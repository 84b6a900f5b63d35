#pragma once
// Module handles and entry points by name (GetModuleHandleW, GetProcAddress, GetModuleHandleExA,
// GetModuleFileNameA) in place of the Windows loader.
//
// The system modules the library looks up by name ("ntdll.dll", "kernel32.dll") are simulated:
// each has a handle of its own and a table of the entry points this platform layer provides.
// Handles of real code come from dladdr: the handle is the load address of the object that holds
// an address. Tests can add synthetic modules (a byte image standing for a loaded image) and hide
// modules or entry points to drive the paths where they are missing.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

using HMODULE = void*;
using FARPROC = void (*)();

inline constexpr std::uint32_t GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
inline constexpr std::uint32_t GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;

// A simulated system module by its file name (case-insensitive); null with last error 126 when absent.
HMODULE GetModuleHandleW(const char16_t* moduleName);
// An entry point of a simulated system module; null with last error 127 when absent.
FARPROC GetProcAddress(HMODULE module, const char* procName);
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS the second argument is an address inside the module.
// No reference is ever taken, so the unchanged-count flag changes nothing here.
bool GetModuleHandleExA(std::uint32_t flags, const char* moduleNameOrAddress, HMODULE* module);
// Windows semantics: the path with its terminator when it fits and its length as the result;
// otherwise the path cut to size - 1 units plus a terminator, result size, last error 122.
// An unknown handle gives 0 and last error 126.
std::uint32_t GetModuleFileNameA(HMODULE module, char* buffer, std::uint32_t size);

// The bytes of a module's image that can be read from its handle on: for a synthetic module its
// whole image, for real code the mapped extent of the segment that starts at the handle.
struct ImageView {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};
ImageView GetModuleImage(HMODULE module);

namespace loader_control {
// Makes GetModuleHandleW miss a simulated module while set.
void SetModuleHidden(const std::string& moduleName, bool hidden);
// Makes GetProcAddress miss one entry point of a simulated module while set.
void SetEntryPointHidden(const std::string& moduleName, const std::string& procName, bool hidden);
// A synthetic module over the addresses [base, base + size) with the given path; its handle is
// base. Its image bytes (what GetModuleImage gives) are headers, by default the range itself, so
// a test can lay made-up headers over real code. The caller keeps the bytes alive until it
// unregisters the module.
void RegisterSyntheticModule(const void* base, std::size_t size, const std::string& path,
                             const void* headers = nullptr, std::size_t headerSize = 0);
void UnregisterSyntheticModule(const void* base);
void Reset();
}  // namespace loader_control

}  // namespace platform
