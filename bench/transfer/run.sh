#!/usr/bin/env bash
# The whole transfer of one file through Velmora.exe (send, then receive,
# driven through its windows with kxprobe) against local servers, beside a
# shell pipeline doing the same work: zip -9, split -b 1000000, curl -T per
# part, curl per part, cat, unzip.  Prints wall times, the program's peak
# memory and the pauses the program is built to make, counted apart.
#   bench/transfer/run.sh [SIZE_MB]   (default 100)
# Needs root (the FTP server listens on 127.0.0.1 port 21, the port the
# program logs in on) and a built tree.  Not run by the tests.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
size_mb="${1:-100}"
work="$(mktemp -d /tmp/velmora-transfer-bench.XXXXXX)"
source scripts/wine-env.sh; velmora_pick_build
if [[ " ${VELMORA_BUILDS:-x64 default} " != *" default "* ]]; then   # only the 64-bit build
  velmora_build="$root/build-x64" velmora_arch=64
  velmora_wine_select 64
fi
bdir="$velmora_build"
program="$bdir/app/Velmora.exe"
probe_tool="$bdir/tools/kxprobe.exe"
[ -f "$program" ] && [ -f "$probe_tool" ] || { echo "build first: $program, $probe_tool" >&2; exit 1; }

pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

serve="$work/server"
mkdir -p "$serve/SPLIT" "$work/send" "$work/receive" "$work/shell"
/usr/bin/python3 scripts/ftp_server.py --address 127.0.0.1 --port 21 --root "$serve" \
  --port-file "$work/ftp.port" --user bench --password bench >"$work/ftp.log" 2>&1 &
pids+=($!)
bash scripts/web_server.sh "$serve" "$work/http.port" >"$work/http.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/ftp.port" ] && [ -s "$work/http.port" ] && break; sleep 0.1; done
[ -s "$work/ftp.port" ] || { echo "FTP server did not start on 127.0.0.1:21" >&2; cat "$work/ftp.log" >&2; exit 1; }
http_port="$(cat "$work/http.port")"
head -c "$((size_mb * 1000 * 1000))" /dev/urandom >"$work/send/daten.bin"

source scripts/wine-session.sh
wine_session_start "$velmora_arch"
trap 'wine_session_stop; cleanup' EXIT
run() { scripts/wine-run.sh "$@"; }
shots="$bdir/screenshots"
mkdir -p "$shots"
velmora_shot_prefix=bench-
source scripts/velmora-drive.sh

temp="$("$VELMORA_WINE" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')"
temp="$WINEPREFIX/drive_c/$(printf %s "${temp#?:\\}" | tr '\\' /)"
mkdir -p "$temp/Velmora"
rm -f "$temp/Velmora/Infos.txt"
b64() { printf %s "$1" | base64 -w0; printf '\r\n'; }
{ b64 127.0.0.1; b64 "127.0.0.1:$http_port"; b64 bench; b64 bench; } >"$temp/Velmora/Hash.txt"

# Peak memory of the program: the highest VmHWM of the Windows process,
# sampled every 50 ms until the flag file goes.
touch "$work/sampling"
( peak=0
  while [ -e "$work/sampling" ]; do
    for pid in $(pgrep -f 'Velmora.exe' || true); do
      hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
      [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
    done
    echo "$peak" >"$work/peak"
    sleep 0.05
  done ) &
sampler=$!

run "$program" &
program_pid=$!
velmora_probe --timeout=60000 find "$velmora_title" >/dev/null
run reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1 || true
t0=$(date +%s.%N)
code="$(velmora_send "$work/send/daten.bin" file)"
t1=$(date +%s.%N)
answer="$(velmora_receive "$code" "$work/receive/daten")"
t2=$(date +%s.%N)
velmora_close "$program_pid"
rm -f "$work/sampling"
wait "$sampler" 2>/dev/null || true
peak_kb="$(cat "$work/peak" 2>/dev/null || echo 0)"
cmp -s "$work/send/daten.bin" "$work/receive/daten/daten.bin" && same=yes || same=NO

parts=$(( size_mb * 1000 * 1000 / 1000000 + 1 ))   # about: the archive is a little larger
# Pauses the program makes on purpose: 300 ms after every part sent, the
# clean-up's 1003 ms before the code window's row is cleared (after the code
# shows, not counted), the updater's first 100 ms; on receiving the join's and
# the unpack's 100 ms polls (about 200 ms).
upload_pauses=$(awk -v n="$parts" 'BEGIN { printf "%.1f", n * 0.3 + 0.1 }')
download_pauses=0.2

# The same work by a shell pipeline.
cd "$work/shell"
s0=$(date +%s.%N)
zip -q -9 archiv.zip ../send/daten.bin
s1=$(date +%s.%N)
split -b 1000000 -d -a 4 archiv.zip teil.
n=0
curl -s --ftp-create-dirs -T /dev/null "ftp://bench:bench@127.0.0.1/SPLIT/shell/.keep" >/dev/null
for f in teil.*; do
  n=$((n + 1))
  curl -s -T "$f" "ftp://bench:bench@127.0.0.1/SPLIT/shell/$n.quon"
done
s2=$(date +%s.%N)
mkdir -p empf
for k in $(seq 1 "$n"); do curl -s -f -o "empf/$k.quon" "http://127.0.0.1:$http_port/SPLIT/shell/$k.quon"; done
for k in $(seq 1 "$n"); do cat "empf/$k.quon"; done >empfangen.zip
mkdir -p aus && unzip -q -o -j empfangen.zip -d aus
s3=$(date +%s.%N)
cmp -s ../send/daten.bin aus/daten.bin && shell_same=yes || shell_same=NO
cd "$root"

fmt() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }
echo "transfer of ${size_mb} MB (${parts} parts), code $code, message: $answer"
printf '%-38s %10s %14s\n' "" "time (s)" "designed pauses (s)"
printf '%-38s %10s %14s\n' "Velmora: send (pack, split, upload)" "$(fmt "$t0" "$t1")" "$upload_pauses"
printf '%-38s %10s %14s\n' "Velmora: receive (fetch, join, unpack)" "$(fmt "$t1" "$t2")" "$download_pauses"
printf '%-38s %10s\n' "shell: zip -9" "$(fmt "$s0" "$s1")"
printf '%-38s %10s\n' "shell: zip -9, split, curl -T parts" "$(fmt "$s0" "$s2")"
printf '%-38s %10s\n' "shell: curl parts, cat, unzip" "$(fmt "$s2" "$s3")"
echo "Velmora peak memory (VmHWM): $((peak_kb / 1024)) MB; received file equal: $same; shell copy equal: $shell_same"
