#!/usr/bin/env bash
# Builds kr7panel if needed and starts it. Without arguments it starts in the extended
# service mode against the built-in controller simulator; any arguments are passed on
# (see README.md, or ./run.sh --help).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/run -j "$(nproc)" --target kr7panel kr7sim
if [ $# -eq 0 ]; then
  set -- --simulate ext
fi
exec build/run/app/kr7panel "$@"
