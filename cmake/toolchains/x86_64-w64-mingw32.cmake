# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX thread model, whose C++
# runtime has std::thread and std::mutex). COMPAT_WINDOWS_PREFIX names the build-local prefix
# that holds JsonCpp, GoogleTest and the Boost headers for this target (tools/windows/build_deps.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${COMPAT_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test binaries run under Wine (ctest and gtest discovery alike).
# Debian installs the 64-bit loader as /usr/lib/wine/wine64, behind the wine command.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# No interprocedural register allocation: on this target GCC treats an inline function's
# out-of-line copy (a COMDAT section) as the one the linker will keep, and lets callers keep
# values in registers that copy leaves alone; the linker may keep another translation unit's
# copy, which uses them (a template such as IsParentPtrValid, inlined differently in two
# files, then returns with a caller's loop pointer overwritten).
string(APPEND CMAKE_CXX_FLAGS_INIT " -fno-ipa-ra")
string(APPEND CMAKE_C_FLAGS_INIT " -fno-ipa-ra")
