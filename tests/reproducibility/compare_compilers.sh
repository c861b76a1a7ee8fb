#!/bin/sh
# Builds the call hash with g++ (the default preset) and with clang++ (the clang preset), checks
# that both compiled every library source and the hash program at -O2 without contraction, and
# fails unless the two programs print the same hash. Plain POSIX sh, so that sh and bash both run
# it.
set -eu
cd "$(dirname "$0")/../.."
jobs=${JOBS:-$(nproc)}
for preset in default clang; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" --target kestrum-hash-calls
done
python3 - build/default/compile_commands.json build/clang/compile_commands.json <<'PY'
import json, subprocess, sys
from pathlib import Path
for database, compiler in zip(sys.argv[1:], ("g++", "clang++")):
    checked = 0
    versions = {}
    for entry in json.loads(Path(database).read_text()):
        source = Path(entry["file"]).as_posix()
        if "/src/" not in source and not source.endswith("hash_calls.cpp"):
            continue
        words = entry.get("command", " ".join(entry.get("arguments", []))).split()
        missing = [flag for flag in ("-ffp-contract=off", "-O2") if flag not in words]
        if words[0] not in versions:
            versions[words[0]] = subprocess.run([words[0], "--version"], capture_output=True,
                                                text=True).stdout
        is_clang = "clang version" in versions[words[0]]
        if is_clang != (compiler == "clang++") or missing:
            sys.exit(f"{database}: {source} compiled by {words[0]}, missing {missing}")
        checked += 1
    if checked == 0:
        sys.exit(f"{database}: no library source found")
    print(f"{database}: {checked} sources by {compiler}, -O2 -ffp-contract=off")
PY
gcc_line=$(build/default/tests/kestrum-hash-calls)
clang_line=$(build/clang/tests/kestrum-hash-calls)
echo "g++:     $gcc_line"
echo "clang++: $clang_line"
[ "$gcc_line" = "$clang_line" ] || { echo "the two compilers' results differ"; exit 1; }
