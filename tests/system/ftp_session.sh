#!/usr/bin/env bash
# The FTP client against a real server: pyftpdlib on 127.0.0.1 port 21 inside a private network
# namespace made here (so the port is free and nothing leaves the machine). The layer's and the
# session's unit tables run first (FTP_TESTS, which also start small broken servers of their own),
# then the BASIC programs of tests/ftp/programs through the conformance runner; afterwards the
# fetched files are compared with the server's and the server's folder is looked at.
# Where no namespace can be made the test is skipped (status 77) and says why.
# Usage: ftp_session.sh QMTEST FTP_TESTS
set -euo pipefail
qmtest="$1"
ftp_tests="$2"
here="$(cd "$(dirname "$0")/.." && pwd)"
python=/usr/bin/python3

if [ "${QM_FTP_IN_NAMESPACE:-0}" != 1 ]; then
  if ! why="$(unshare -n true 2>&1)"; then
    echo "SKIPPED: no private network namespace can be made here (unshare -n: $why)"
    exit 77
  fi
  if ! "$python" -c 'import pyftpdlib' 2>/dev/null; then
    echo "SKIPPED: python3-pyftpdlib is not installed (scripts/setup_tests.sh installs it)"
    exit 77
  fi
  exec unshare -n env QM_FTP_IN_NAMESPACE=1 bash "$0" "$@"
fi

ip link set lo up
work="$(mktemp -d)"
server=""
broken=""
cleanup() {
  if [ -n "$broken" ]; then kill "$broken" 2>/dev/null || true; wait "$broken" 2>/dev/null || true; fi
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The server's folder: a 2,000-byte file, a folder and a 5 GB sparse file to walk; slow and
# stalling files; a folder to store into and delete from.
root="$work/root"
mkdir -p "$root/walk/folder" "$root/drop"
head -c 2000 /dev/urandom > "$root/walk/file2000.bin"
truncate -s 5G "$root/walk/big five.bin"
head -c 100000 /dev/urandom > "$root/slow-100k.bin"
head -c 100000 /dev/urandom > "$root/stall-100k.bin"
printf 'delete me' > "$root/drop/unwanted.bin"
mkdir -p "$root/sizes"
truncate -s 2147483647 "$root/sizes/largest.bin"
truncate -s 3G "$root/sizes/three.bin"

"$python" "$here/ftp/ftp_server.py" --host 127.0.0.1 --port 21 --root "$root" > "$work/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do
  if (exec 3<>/dev/tcp/127.0.0.1/21) 2>/dev/null; then break; fi
  sleep 0.1
done
if ! (exec 3<>/dev/tcp/127.0.0.1/21) 2>/dev/null; then
  echo "FAIL: the FTP server did not start"; cat "$work/server.log"; exit 1
fi

"$python" "$here/ftp/broken_server.py" 2101 > "$work/broken.log" 2>&1 &
broken=$!
for _ in $(seq 100); do
  if (exec 3<>/dev/tcp/127.0.0.1/2101) 2>/dev/null; then break; fi
  sleep 0.1
done

status=0
QM_FTP_BROKEN_PORTS=2101 QM_FTP_ROOT="$root" QUILLMOOR_HEADLESS=1 timeout 600 "$ftp_tests" || status=1

client="$work/client"
mkdir -p "$client"
cp "$here"/ftp/programs/*.qma "$client/"
head -c 3000 /dev/urandom > "$client/upload.bin"
printf 'old' > "$client/kept.bin"
QUILLMOOR_HEADLESS=1 timeout 600 "$qmtest" "$client" || status=1

check() {
  if ! eval "$1"; then echo "FAIL: $2"; status=1; fi
}
check 'cmp -s "$root/walk/file2000.bin" "$client/whole2000.bin"' "the whole download differs from the server's file"
check 'cmp -s "$root/walk/file2000.bin" "$client/step2000.bin"' "the stepwise download differs from the server's file"
check 'cmp -s "$root/walk/file2000.bin" "$client/half.bin"' "the download expecting 1,000 bytes differs"
check 'cmp -s "$root/slow-100k.bin" "$client/slow.bin"' "the slow download differs from the server's file"
check 'cmp -s "$client/upload.bin" "$root/drop/upload.bin"' "the stored file differs from the local one"
check '[ ! -e "$root/drop/unwanted.bin" ]' "the deleted file is still on the server"
check '[ -z "$(find "$client" -name "*.part-*")" ]' "a partial download was left behind"
exit "$status"
