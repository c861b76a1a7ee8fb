#!/bin/sh
# Installs, from Debian's packages, everything that building, testing, fuzzing, benchmarking,
# the command-line tool and the Python module need, and only what is missing. Uses sudo when not
# run as root. Debian's Python packages install for /usr/bin/python3; venv, pip, setuptools and
# wheel let pip build the Python module offline.
set -e
packages="
  cmake ninja-build g++ clang clang-format pkg-config
  libgtest-dev libbenchmark-dev
  libclang-rt-14-dev valgrind
  libmuparser-dev
  python3-dev python3-mpmath python3-numpy pybind11-dev python3-pytest python3-matplotlib python3-dask
  python3-venv python3-pip python3-setuptools python3-wheel
"
missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
$sudo apt-get update
# shellcheck disable=SC2086
$sudo apt-get install -y --no-install-recommends $missing
