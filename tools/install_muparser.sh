#!/bin/sh
# Installs muParser, the expression library of the command-line tool, from Debian's packages
# when it is missing; uses sudo when not run as root.
set -e
if dpkg-query -W -f='${Status}' libmuparser-dev 2>/dev/null | grep -q 'install ok installed'; then
  exit 0
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
$sudo apt-get update
$sudo apt-get install -y libmuparser-dev
