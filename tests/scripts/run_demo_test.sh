#!/usr/bin/env bash
# The launch step of scripts/run (scripts/run-demo, without the install and
# build): kolvo boots the demo and the script ends by itself with exit 0
# once the demo's last line is there, headless (DISPLAY unset: --nogui) or
# on a display (a virtual one here). The demo's lines reach the terminal,
# and what the run writes stays under the build folder: the user's HOME
# gets no settings, documents or wizard state.
#
#   run_demo_test.sh nodisplay|display BUILD_DIR
# Exit 77 (skipped) when the guest programs are not built.
set -uo pipefail
mode=$1
build_dir=$2
root=$(cd "$(dirname "$0")/../.." && pwd)

for file in "$build_dir/bios/osdboot.rom" "$build_dir/roms/demo.elf"; do
  [[ -f "$file" ]] || { echo "skipped: $file is not built"; exit 77; }
done

home=$(mktemp -d)
out=$home.out
trap 'rm -rf "$home" "$out"' EXIT
case $mode in
  nodisplay)
    env -u DISPLAY HOME="$home" KV_BUILD_DIR="$build_dir" "$root/scripts/run-demo" >"$out" 2>&1
    ;;
  display)
    env HOME="$home" KV_BUILD_DIR="$build_dir" \
      xvfb-run -a -s "-screen 0 1024x768x24" "$root/scripts/run-demo" >"$out" 2>&1
    ;;
  *)
    echo "usage: run_demo_test.sh nodisplay|display BUILD_DIR" >&2
    exit 2
    ;;
esac
status=$?

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
((status == 0)) || fail "exit status $status, not 0"
for line in "Hello from the KOLVO demo ROM" \
  "Primes below 100: 2 3 5 7 11 13 17 19 23 29 31 37 41 43 47 53 59 61 67 71 73 79 83 89 97" \
  "That makes 25 primes."; do
  grep -qxF -- "$line" "$out" || fail "no line \"$line\""
done
[[ "$(tail -n 1 "$out")" == "END" ]] || fail "the last line printed is not the demo's END"
[[ -f "$build_dir/demo-run/inis/KOLVO_ui.ini" ]] || fail "no settings folder in $build_dir/demo-run"
[[ -s "$build_dir/demo-run/logs/emuLog.txt" ]] || fail "no log file in $build_dir/demo-run"
for written in .config/kolvo Documents/KOLVO; do
  [[ ! -e "$home/$written" ]] || fail "the run wrote $written into HOME"
done

if ((failures)); then
  echo "--- the run's output:"
  cat "$out"
  exit 1
fi
echo "run-demo ($mode): the demo's lines and exit 0"
