#!/usr/bin/env bash
# Upload throughput and peak memory: kxftp (the runtime's FTP client, under
# Wine) against curl -T, the same file to the same local pyftpdlib server.
#   VELMORA_WINEPREFIX=/path/to/prefix bench/ftp/run.sh [SIZE_MB]   (default 100)
# Needs a built tree (cmake --build --preset default).  Not run by CI.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
size_mb="${1:-100}"
work="$(mktemp -d /tmp/velmora-ftp-bench.XXXXXX)"
source "$root/scripts/wine-env.sh"; velmora_pick_build
kxftp="$velmora_build/tools/kxftp.exe"
[ -f "$kxftp" ] || { echo "build first: $kxftp missing" >&2; exit 1; }

server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$root/scripts/wine-session.sh"
wine_session_start
trap 'wine_session_stop; cleanup' EXIT

head -c "$((size_mb * 1024 * 1024))" /dev/urandom >"$work/payload.bin"
/usr/bin/python3 "$root/scripts/ftp_server.py" --root "$work/root" --port-file "$work/port" \
  --pid-file "$work/pid" --user bench --password bench </dev/null >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port="$(cat "$work/port")"

# One warm-up run of Wine so that its start-up is not counted below.
bash "$root/scripts/wine-run.sh" "$kxftp" 127.0.0.1 "$port" bench bench >/dev/null || true

# Peak memory: the highest VmHWM seen of any process whose command line
# names the pattern (for kxftp the Windows process itself, not Wine's
# launcher), sampled every 20 ms while the command runs.
measure() {  # label, pattern, command...
  local label="$1" pattern="$2"; shift 2
  local start end peak=0 pid hwm
  start=$(date +%s.%N)
  "$@" >"$work/out" 2>&1 &
  local job=$!
  while kill -0 "$job" 2>/dev/null; do
    for pid in $(pgrep -f -- "$pattern" || true); do
      hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
      [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
    done
    sleep 0.02
  done
  wait "$job" || { cat "$work/out"; echo "$label failed" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v l="$label" -v s="$start" -v e="$end" -v mb="$size_mb" -v rss="$peak" \
    'BEGIN { t = e - s; printf "%-16s %8.2f s %8.1f MB/s %8.1f MB peak RSS\n", l, t, mb * 1.048576 / t, rss / 1024 }'
}

winpath="Z:$(echo "$work/payload.bin" | tr / '\\')"
echo "Uploading $size_mb MiB to pyftpdlib on 127.0.0.1:$port"
# kxftp's wall time includes starting a Windows process under Wine; its own
# line ("put ...: ok (... MB/s)") times FtpUploadFile alone.
measure "kxftp passive" "kxftp.exe 127" bash "$root/scripts/wine-run.sh" "$kxftp" 127.0.0.1 "$port" bench bench put "$winpath" kx-passive.bin
grep -o "ok (.*)" "$work/out" | sed 's/^/                 upload alone: /'
cmp "$work/payload.bin" "$work/root/kx-passive.bin"
measure "kxftp active" "kxftp.exe 127" bash "$root/scripts/wine-run.sh" "$kxftp" 127.0.0.1 "$port" bench bench --active put "$winpath" kx-active.bin
grep -o "ok (.*)" "$work/out" | sed 's/^/                 upload alone: /'
cmp "$work/payload.bin" "$work/root/kx-active.bin"
measure "curl -T" "^curl -s -T" curl -s -T "$work/payload.bin" "ftp://bench:bench@127.0.0.1:$port/curl.bin"
cmp "$work/payload.bin" "$work/root/curl.bin"
echo "All three uploads arrived byte-identical."
