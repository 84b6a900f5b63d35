#!/usr/bin/env bash
# Compiles every library source (platform/ with its Windows forms, product/, src/) for 64-bit ARM
# Windows: clang for aarch64-w64-mingw32 over the mingw-w64 headers and C++ library. Compiled
# only: this machine has no ARM64 Windows runtime to link against or run on.
#   tools/windows/check_arm64_compile.sh <windows build directory> <deps prefix>
# The windows build directory provides the generated schema headers.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath "${1:?usage: check_arm64_compile.sh <windows build> <deps prefix>}")"
prefix="$(realpath "${2:?usage: check_arm64_compile.sh <windows build> <deps prefix>}")"
jobs="${COMPAT_ARM64_JOBS:-$(nproc)}"
gcc_version="$(x86_64-w64-mingw32-g++-posix -dumpversion)"
cxx_include="/usr/lib/gcc/x86_64-w64-mingw32/${gcc_version}-posix/include/c++"
[ -d "$cxx_include" ] || cxx_include="/usr/lib/gcc/x86_64-w64-mingw32/${gcc_version}/include/c++"
flags=(--target=aarch64-w64-mingw32 -std=c++20 -O1 -Wall -Wextra -nostdinc++ -nostdlibinc
       -isystem "$cxx_include" -isystem "$cxx_include/x86_64-w64-mingw32" -isystem "$cxx_include/backward"
       -isystem /usr/x86_64-w64-mingw32/include -isystem "$prefix/include"
       -I "$root" -I "$root/src" -I "$build/src/generated" -D_REENTRANT)
out="$build/arm64-objects"
mkdir -p "$out"
export out
printf '%s\0' "${flags[@]}" > "$out/flags"
compile_one() {  # <source>
  local source="$1" object
  object="$out/$(echo "$source" | tr '/' '_').o"
  mapfile -d '' flags < "$out/flags"
  clang++ "${flags[@]}" -c "$source" -o "$object" 2>"$object.log" || { echo "FAILED: $source" >&2; cat "$object.log" >&2; return 1; }
}
export -f compile_one
cd "$root"
sources=()
while IFS= read -r -d '' f; do sources+=("$f"); done < <(
  find platform product src -name '*.cpp' -not -path 'platform/linux/*' -not -path 'platform/crypto/*' -print0 | sort -z)
while IFS= read -r -d '' f; do sources+=("$f"); done < <(find "$build/src/generated" -name '*.cpp' -print0 | sort -z)
printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -I{} bash -c 'compile_one "{}"'
echo "ARM64 Windows: ${#sources[@]} library sources compile (not linked or run)"
