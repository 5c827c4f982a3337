#!/usr/bin/env bash
# Installs what is missing, builds QVX (Release) and starts it; arguments go to the program.
set -euo pipefail
QVX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$QVX_ROOT/scripts/setup-common.sh"
qvx_install_missing
qvx_build "$QVX_ROOT/build" -DQVX_BUILD_TESTS=OFF -DQVX_BUILD_BENCH=OFF
exec "$QVX_ROOT/build/app/qvx" "$@"
