#!/usr/bin/env bash
# The whole transfer of one file through Velmora.exe (send, then receive,
# driven through its windows with kxprobe) against local servers, beside a
# shell pipeline doing the same work on the same servers: zip -9,
# split -b 1000000, curl -T of all parts over one FTP connection, curl of all
# parts over HTTP, cat, unzip.  Prints send and receive each as program /
# pipeline, whole and without the pauses the program is built to make (the
# packer's 10 ms per 102,400-byte block, 300 ms per part sent, the 100 ms
# polls), with the program's peak memory beside it.
#   bench/transfer/run.sh [SIZE_MB]   (default 100)
# Needs root (the FTP server listens on 127.0.0.1 port 21, the port the
# program logs in on; run it in a network namespace of its own, see
# README.md) and a built tree.  Not run by the tests.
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
now() { date +%s.%N; }

# Send: the file chosen as in velmora_send; the time runs from the "Senden"
# command to the code window, seen by a probe that waits for it from before
# the command (so no probe's start is counted).
velmora_probe choose "$velmora_title" 1 >/dev/null
velmora_probe --timeout=20000 find Auswahlfenster >/dev/null
velmora_probe click Auswahlfenster 50 >/dev/null
velmora_probe settext Auswahlfenster 52 "$(velmora_winpath "$work/send/daten.bin")" >/dev/null
velmora_probe click Auswahlfenster 59 >/dev/null
velmora_probe --timeout=20000 gone Auswahlfenster >/dev/null
run "$probe_tool" --timeout=1800000 find Code >/dev/null &
waiter=$!
sleep 2   # time for the waiting probe to start; it runs before the clock does
velmora_probe choose "$velmora_title" 2 >/dev/null
t0=$(now)
wait "$waiter" || { echo "bench: no code window" >&2; exit 1; }
t1=$(now)
code="$(velmora_probe controls Code | sed -n 's/^control id 44 class "[^"]*" text "\([0-9]*\)".*/\1/p')"
[ -n "$code" ] || { echo "bench: no code in the code window" >&2; exit 1; }
velmora_shot Code code
velmora_probe click Code 45 >/dev/null
velmora_probe --timeout=20000 gone Code >/dev/null || true

# Receive: the code typed, "Downloaden", the target typed into the save
# requester; the time runs from the answered requester to the message box.
velmora_probe select "$velmora_title" 13 1 >/dev/null
velmora_probe settext "$velmora_title" 15 "$code" >/dev/null
run "$probe_tool" --timeout=1800000 find "Download abgeschlossen" >/dev/null &
done_waiter=$!
run "$probe_tool" --timeout=1800000 find Fehler >/dev/null &
error_waiter=$!
sleep 2
velmora_probe click "$velmora_title" 17 >/dev/null
velmora_probe --timeout=30000 filedialog Speicherort "$(velmora_winpath "$work/receive/daten")" >/dev/null
t2=$(now)
wait -n "$done_waiter" "$error_waiter" || true
t3=$(now)
answer="Download abgeschlossen"
if kill -0 "$done_waiter" 2>/dev/null; then answer=Fehler; kill "$done_waiter" 2>/dev/null || true; fi
kill "$error_waiter" 2>/dev/null || true
wait "$done_waiter" "$error_waiter" 2>/dev/null || true
velmora_shot "$velmora_title" empfangen
velmora_probe dialog "$answer" 1 >/dev/null || true
velmora_close "$program_pid"
rm -f "$work/sampling"
wait "$sampler" 2>/dev/null || true
peak_kb="$(cat "$work/peak" 2>/dev/null || echo 0)"
cmp -s "$work/send/daten.bin" "$work/receive/daten/daten.bin" && same=yes || same=NO

# Pauses the program makes on purpose, on the way of the work: the packer's
# 10 ms after every 102,400-byte block, the upload's wait for the split
# (polled every 100 ms) and its 300 ms after every part; on receiving the
# join's wait for the fetch and the unpack's wait for the join (100 ms polls).
# The clean-up's 1003 ms come after the code window and are not counted.
bytes=$(stat -c %s "$work/send/daten.bin")
blocks=$(( (bytes + 102399) / 102400 ))
parts=$(find "$serve/SPLIT/$code" -name '*.quon' | wc -l)
pack_pauses=$(awk -v n="$blocks" 'BEGIN { printf "%.2f", n * 0.010 }')
part_pauses=$(awk -v n="$parts" 'BEGIN { printf "%.2f", n * 0.300 }')
send_pauses=$(awk -v a="$pack_pauses" -v b="$part_pauses" 'BEGIN { printf "%.2f", a + b + 0.1 }')
receive_pauses=0.20

# The same work by a shell pipeline, on the same servers.
cd "$work/shell"
s0=$(now)
zip -q -9 archiv.zip ../send/daten.bin
s1=$(now)
split -b 1000000 -d -a 4 archiv.zip teil.
s2=$(now)
n=0 uploads=()
for f in teil.*; do
  n=$((n + 1))
  uploads+=(-T "$f" "ftp://bench:bench@127.0.0.1/SPLIT/shell/$n.quon")
done
curl -s --ftp-create-dirs "${uploads[@]}"
s3=$(now)
mkdir -p empf aus
downloads=()
for k in $(seq 1 "$n"); do downloads+=(-o "empf/$k.quon" "http://127.0.0.1:$http_port/SPLIT/shell/$k.quon"); done
curl -s -f "${downloads[@]}"
r1=$(now)
for k in $(seq 1 "$n"); do cat "empf/$k.quon"; done >empfangen.zip
r2=$(now)
unzip -q -o -j empfangen.zip -d aus
r3=$(now)
cmp -s ../send/daten.bin aus/daten.bin && shell_same=yes || shell_same=NO
cd "$root"

span() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
send_gross=$(span "$t0" "$t1") receive_gross=$(span "$t2" "$t3")
send_net=$(awk -v g="$send_gross" -v p="$send_pauses" 'BEGIN { printf "%.2f", g - p }')
receive_net=$(awk -v g="$receive_gross" -v p="$receive_pauses" 'BEGIN { printf "%.2f", g - p }')
pipe_send=$(span "$s0" "$s3") pipe_receive=$(span "$s3" "$r3")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }

echo "Transfer of ${size_mb} MB (${blocks} packer blocks, ${parts} parts), code $code, message: $answer"
echo
printf '| %-29s | %9s | %9s | %9s | %9s | %9s | %9s |\n' "" "program" "designed" "program" "pipeline" "ratio" "ratio"
printf '| %-29s | %9s | %9s | %9s | %9s | %9s | %9s |\n' "" "whole s" "pauses s" "net s" "s" "whole" "net"
printf '| %-29s | %9s | %9s | %9s | %9s | %9s | %9s |\n' "---" "---:" "---:" "---:" "---:" "---:" "---:"
printf '| %-29s | %9s | %9s | %9s | %9s | %9s | %9s |\n' "send (pack, split, upload)" \
  "$send_gross" "$send_pauses" "$send_net" "$pipe_send" "$(ratio "$send_gross" "$pipe_send")" \
  "$(ratio "$send_net" "$pipe_send")"
printf '| %-29s | %9s | %9s | %9s | %9s | %9s | %9s |\n' "receive (fetch, join, unpack)" \
  "$receive_gross" "$receive_pauses" "$receive_net" "$pipe_receive" "$(ratio "$receive_gross" "$pipe_receive")" \
  "$(ratio "$receive_net" "$pipe_receive")"
echo
echo "Designed pauses: packer ${blocks} x 10 ms = ${pack_pauses} s, parts ${parts} x 300 ms = ${part_pauses} s," \
  "upload's wait for the split <= 0.1 s; join's and unpack's 100 ms polls <= 0.2 s"
echo "Pipeline: zip -9 $(span "$s0" "$s1") s, split $(span "$s1" "$s2") s, curl -T (FTP, one connection)" \
  "$(span "$s2" "$s3") s; curl (HTTP) $(span "$s3" "$r1") s, cat $(span "$r1" "$r2") s, unzip $(span "$r2" "$r3") s"
echo "Program peak memory (VmHWM of Velmora.exe): $((peak_kb / 1024)) MB"
echo "Received file equal: $same; pipeline's copy equal: $shell_same"
