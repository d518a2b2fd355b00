#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12. Idempotent; silent when nothing is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ninja-build python3
  qtbase5-dev qtbase5-dev-tools qtwebengine5-dev libqt5webchannel5-dev libqt5svg5-dev
  qtbase5-private-dev qttranslations5-l10n
  zlib1g-dev libzip-dev zipcmp zipmerge ziptool
  libicu-dev libexpat1-dev libxlsxwriter-dev libspdlog-dev libfmt-dev libsimdjson-dev
  libcpp-httplib-dev libssl-dev libsqlite3-dev openssl
  libbenchmark-dev python3-openpyxl
  clang libclang-rt-dev clang-format-14 clang-tidy-14
  g++-mingw-w64-x86-64-posix
  wine64
  fonts-nanum fonts-nanum-extra
  nsis
  xvfb xauth x11-utils imagemagick x11vnc vncsnapshot
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "installing: ${missing[*]}"
$SUDO apt-get -o DPkg::Lock::Timeout=600 -qq update
$SUDO apt-get -o DPkg::Lock::Timeout=600 -qq install -y --no-install-recommends "${missing[@]}" >/dev/null
