#!/usr/bin/env bash
# The demo: installs what it needs, builds the two programs and the demo
# product database (nothing else), and runs the programs' main jobs on it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release --target Pelgrane Storvik demo_database
demo/run.sh build/release
echo "demo: succeeded; the handheld's files, the backups and any screenshots are under $PWD/build/release/demo-run/"
