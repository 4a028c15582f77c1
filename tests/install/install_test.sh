#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds two programs against that
# installation alone: device_info.c through pkg-config, and the CMake project in
# consumer/ through find_package(KwSDK). Both log in to the installed kwsim (on a free
# port of 127.0.0.1) and must print its model and channel count.
#
#   install_test.sh CMAKE BUILD_DIR VERSION C_COMPILER CMAKE_GENERATOR
#   install_test.sh --skip REASON      (exit status 77: the test is skipped)
set -euo pipefail
if [ "$1" = --skip ]; then
  echo "install_test: skipped: $2"
  exit 77
fi
cmake=$1 build=$2 version=$3 cc=$4 generator=$5
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kwsdk_install.XXXXXX")
prefix=$work/prefix
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "install_test: $*" >&2
  exit 1
}

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install failed"; }

# The library under its full version, the SONAME link and the development link.
pc=$(find "$prefix" -name kwsdk.pc)
[ -n "$pc" ] || fail "no kwsdk.pc installed"
libdir=$(dirname "$(dirname "$pc")")
real=$libdir/libkwsdk.so.$version
[ -f "$real" ] && [ ! -L "$real" ] || fail "$real is not installed as a file"
[ "$(readlink "$libdir/libkwsdk.so.${version%%.*}")" = "libkwsdk.so.$version" ] ||
  fail "libkwsdk.so.${version%%.*} does not link to libkwsdk.so.$version"
[ "$(readlink "$libdir/libkwsdk.so")" = "libkwsdk.so.${version%%.*}" ] ||
  fail "libkwsdk.so does not link to libkwsdk.so.${version%%.*}"
readelf -d "$real" | grep -q "Library soname: \[libkwsdk.so.${version%%.*}\]" ||
  fail "the SONAME of $real is not libkwsdk.so.${version%%.*}"
for f in include/kwsdk/kwsdk.h bin/kwcli bin/kwsim share/man/man1/kwcli.1 share/man/man1/kwsim.1; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
[ -f "$libdir/cmake/KwSDK/KwSDKConfig.cmake" ] && [ -f "$libdir/cmake/KwSDK/KwSDKConfigVersion.cmake" ] ||
  fail "the CMake package files are not installed"

# The pkg-config consumer; its run path is the libdir the .pc names.
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --variable=prefix kwsdk)" = "$prefix" ] ||
  fail "kwsdk.pc names the prefix $(pkg-config --variable=prefix kwsdk), not $prefix"
# shellcheck disable=SC2046  # the flags are words
"$cc" -Wall -Wextra -Werror -o "$work/device_info_pc" "$here/device_info.c" \
  $(pkg-config --cflags --libs kwsdk) -Wl,-rpath,"$(pkg-config --variable=libdir kwsdk)" ||
  fail "the pkg-config consumer does not build"

# The CMake consumer.
"$cmake" -S "$here/consumer" -B "$work/consumer" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >"$work/consumer.log" 2>&1 ||
  { cat "$work/consumer.log"; fail "find_package(KwSDK) failed"; }
"$cmake" --build "$work/consumer" >>"$work/consumer.log" 2>&1 ||
  { cat "$work/consumer.log"; fail "the CMake consumer does not build"; }

# The installed simulator on a port the system picks; it prints the port.
"$prefix/bin/kwsim" --port 0 --channels 4 >"$work/kwsim.log" 2>&1 &
sim_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^kwsim listening on 127\.0\.0\.1 port \([0-9][0-9]*\)$/\1/p' "$work/kwsim.log")
  [ -n "$port" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/kwsim.log"; fail "kwsim did not start"; }

for program in device_info_pc consumer/device_info; do
  out=$("$work/$program" 127.0.0.1 "$port") || fail "$program failed: $out"
  echo "$program: $(echo "$out" | tr '\n' ' ')"
  expected=$(printf 'KwSDK %s\nmodel: KWSIM\nchannels: 4' "$version")
  [ "$out" = "$expected" ] || fail "$program printed '$out', expected '$expected'"
done
echo "install_test: both consumers built against $prefix and read the device"
