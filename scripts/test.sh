#!/usr/bin/env bash
# Builds everything and runs every test suite: plainly, then under AddressSanitizer and
# UndefinedBehaviorSanitizer in a second build tree, the concurrent suites under ThreadSanitizer
# in a third, then fuzzes the token parser, the canonicalisation, the serialiser and the STS
# answers. Exits non-zero on any failure or report.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)

echo "== Format check ($(date +%T))"
bash scripts/check-format.sh

# The plain and the sanitized trees build each target's sources as a few combined units, which
# halves their compile time; the ThreadSanitizer tree builds them one by one, so that a source that
# misses an include of its own still fails here.
echo "== Plain build ($(date +%T))"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSSOCLIENT_WERROR=ON -DCMAKE_UNITY_BUILD=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build ($(date +%T))"
bash scripts/configure-sanitized.sh
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== ThreadSanitizer build, the suites that run work on several threads ($(date +%T))"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DSSOCLIENT_TSAN=ON -DSSOCLIENT_WERROR=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target concurrent_suites
# The size-limit cases move 16 MiB through one thread: slow under ThreadSanitizer, nothing to race.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 GTEST_FILTER='-*SizeLimit*:*Oversized*' \
  ctest --test-dir build-tsan -L concurrent --output-on-failure -j "$jobs"

echo "== Fuzzing the token parser for 60 seconds; the canonicalisation, the serialiser and the STS answers for 30 ($(date +%T))"
bash scripts/fuzz.sh 60 SamlTokenFuzz
bash scripts/fuzz.sh 30 CanonicalFuzz
bash scripts/fuzz.sh 30 SerializeFuzz
bash scripts/fuzz.sh 30 ResponseFuzz
echo "== All passed ($(date +%T))"
