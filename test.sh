#!/usr/bin/env bash
# Installs what is missing, builds QVX with its tests and benchmarks, and runs every test.
set -euo pipefail
QVX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$QVX_ROOT/scripts/setup-common.sh"
qvx_install_missing $QVX_TEST_PACKAGES
BUILD_DIR="${QVX_TEST_BUILD_DIR:-$QVX_ROOT/build-test}"
qvx_build "$BUILD_DIR" -DQVX_BUILD_TESTS=ON -DQVX_BUILD_BENCH=ON "$@"
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)"
