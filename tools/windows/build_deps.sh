#!/usr/bin/env bash
# Builds, for the x86-64 Windows build, the libraries Debian packages only for Linux: JsonCpp
# from its Debian source package and GoogleTest from Debian's googletest sources, into a
# build-local prefix; and links the Boost headers (header-only, portable) there. Sources come
# only from the configured Debian package sources: a deb-src entry for the same mirror and
# suites as the binary entries is added in a file of its own when none exists.
#   tools/windows/build_deps.sh <prefix>
set -euo pipefail
prefix="$(realpath -m "${1:?usage: build_deps.sh <prefix>}")"
root="$(cd "$(dirname "$0")/../.." && pwd)"
toolchain="$root/cmake/toolchains/x86_64-w64-mingw32.cmake"
work="$prefix/src"
stamp="$prefix/.deps-built"
[ -e "$stamp" ] && exit 0
mkdir -p "$work"

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"

ensure_deb_src() {
  if grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then return; fi
  # The main Debian entry's mirror and suites, from the deb822 file or the one-line form.
  local uris suites
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    uris="$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)"
    suites="$(awk '/^Suites:/ {sub(/^Suites: */, ""); print; exit}' /etc/apt/sources.list.d/debian.sources)"
  else
    uris="$(awk '$1 == "deb" {print $2; exit}' /etc/apt/sources.list)"
    suites="$(awk '$1 == "deb" {print $3; exit}' /etc/apt/sources.list)"
  fi
  [ -n "$uris" ] && [ -n "$suites" ] || { echo "no Debian source entry to mirror" >&2; exit 1; }
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uris" "$suites" | $sudo_cmd tee /etc/apt/sources.list.d/compat-deb-src.sources >/dev/null
  $sudo_cmd apt-get update -qq
}

cross_cmake() {  # <source> <build> [extra cmake args...]
  local src="$1" build="$2"
  shift 2
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >/dev/null
  cmake --build "$build" >/dev/null
  cmake --install "$build" >/dev/null
}

# JsonCpp: Debian's source package, static.
ensure_deb_src
if [ ! -d "$work/jsoncpp" ]; then
  (cd "$work" && apt-get source -qq --download-only libjsoncpp >/dev/null && dpkg-source -x --no-check libjsoncpp_*.dsc jsoncpp >/dev/null)
fi
cross_cmake "$work/jsoncpp" "$work/jsoncpp-build" -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF \
  -DJSONCPP_WITH_EXAMPLE=OFF -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF \
  -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF

# GoogleTest: the sources Debian installs in /usr/src/googletest, static.
cross_cmake /usr/src/googletest "$work/googletest-build" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF

# Boost: header-only parts only; the same headers serve every target.
mkdir -p "$prefix/include"
ln -sfn /usr/include/boost "$prefix/include/boost"
mkdir -p "$prefix/lib/cmake"
touch "$stamp"
