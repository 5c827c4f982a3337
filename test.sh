#!/usr/bin/env bash
# Installs what is missing, builds QVX with its tests and benchmarks, and runs every test; then
# builds the Qt-free libraries alone, without Qt, and runs their tests, so that nothing below the
# framework comes to need Qt. Arguments go to the configuration of both builds (a sanitizer
# option thus reaches the Qt-free build too); the Qt-free build's own options come after them.
set -euo pipefail
QVX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$QVX_ROOT/scripts/setup-common.sh"
qvx_install_missing $QVX_TEST_PACKAGES
BUILD_DIR="${QVX_TEST_BUILD_DIR:-$QVX_ROOT/build-test}"
BUILD_DIR="${BUILD_DIR%/}"
QT_FREE_BUILD_DIR="$BUILD_DIR-noqt"
qvx_build "$BUILD_DIR" -DQVX_BUILD_TESTS=ON -DQVX_BUILD_BENCH=ON "$@"
(cd "$BUILD_DIR" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)")
qvx_build "$QT_FREE_BUILD_DIR" "$@" -DQVX_BUILD_GUI=OFF -DQVX_BUILD_TESTS=ON -DQVX_BUILD_BENCH=OFF
(cd "$QT_FREE_BUILD_DIR" && ctest --output-on-failure --parallel "$(nproc)")
