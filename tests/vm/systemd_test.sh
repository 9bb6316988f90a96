#!/usr/bin/env bash
# The relay as a lab runs it, on a machine whose PID 1 is Debian's systemd
# (VM_SYSTEMD=1 scripts/vm/run): the package installed with dpkg, a folder
# /etc/skerrit/lab with its config.ini, systemctl enable --now skerrit@lab.
# Every case runs, failed ones are listed at the end; figures are printed as
# "figure: ...". Usage: systemd_test.sh PACKAGE.deb
set -uo pipefail
deb=${1:?usage: systemd_test.sh PACKAGE.deb}
[ "$(cat /proc/1/comm)" = systemd ] || { echo "not under systemd: run with VM_SYSTEMD=1 scripts/vm/run" >&2; exit 2; }
read -r booted _ </proc/uptime
echo "figure: boot to the test command ${booted} s"

work=$(mktemp -d)
lab=/etc/skerrit/lab
listen=5000
viewer_port=5001
group_port=5002
failed=()
current=""

ms() { echo $(($(date +%s%N) / 1000000)); }
seconds_since() { local d=$(($(ms) - $1)); printf '%d.%03d' $((d / 1000)) $((d % 1000)); }
fail() { echo "FAIL [$current]: $*"; failed+=("$current"); return 1; }
# Runs "$@" every 100 ms until it succeeds, for at most $1 seconds.
wait_for() {
  local limit=$1 deadline
  shift
  deadline=$(($(ms) + limit * 1000))
  until "$@" >/dev/null 2>&1; do
    (($(ms) < deadline)) || return 1
    sleep 0.1
  done
}
prop() { systemctl show -p "$2" --value "$1"; }
main_pid_of_second() { [ "$(prop skerrit@second MainPID)" != 0 ]; }
main_pid_of_second_is_not() { local pid; pid=$(prop skerrit@second MainPID); [ "$pid" != 0 ] && [ "$pid" != "$1" ]; }
is_state() { [ "$(prop "$1" ActiveState)" = "$2" ]; }
main_pid_is_new() { local pid; pid=$(prop skerrit@lab MainPID); [ "$pid" != 0 ] && [ "$pid" != "$1" ]; }
frames() { wc -l <"$work/viewer.log"; }
frames_above() { (($(frames) > $1)); }
viewer_has() { grep -aq "$1" "$work/viewer.log"; }
# A frame line after the first $1 lines matches $2.
viewer_has_after() { tail -n "+$(($1 + 1))" "$work/viewer.log" | grep -aq "$2"; }
journal_has() { journalctl -q -u "$1" --no-pager -o cat | grep -qF -- "$2"; }

# Writes the lab's config.ini: the controller port ($1) and extra lines.
write_config() { write_config_in "$lab" "$@"; }
write_config_in() {
  local folder=$1 port=$2
  shift 2
  mkdir -p "$folder"
  {
    printf '[UDP LISTENING]\nport = %s\ncommandips = 127.0.0.1\n' "$listen"
    printf '[UDP SEND]\nip = 127.0.0.1\nport = %s\n' "$viewer_port"
    printf '[COM PORT]\nports = %s\n[BODYIDS]\nART = 1\n[General]\nstatus = 1\n' "$port"
    printf '%s\n' "$@"
  } >"$folder/config.ini"
}

# The lab's side: the tracking system, the destination, the controller.
start_traffic() {
  tracker-sim --to "127.0.0.1:$listen" --rate 30 >/dev/null 2>&1 &
  frame-viewer --listen "0.0.0.0:$viewer_port" >"$work/viewer.log" 2>&1 &
  stty -F /dev/ttyS2 raw -echo
  (while :; do printf 'Key1 Pressed\r\n'; sleep 0.2; done >/dev/ttyS2) &
}

case_install() {
  current=install
  # man-db would index every manual page of this machine, minutes under
  # emulation; the guest reads none.
  rm -f /var/lib/man-db/auto-update
  local started
  started=$(ms)
  DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; return; }
  echo "figure: dpkg -i $(seconds_since "$started") s"
  [ -f /lib/systemd/system/skerrit@.service ] || fail "no unit installed"
}

# No udev here: the adapter's node gets what udev gives serial ports.
serial_node_for_dialout() { chgrp dialout "$1" && chmod 660 "$1"; }

case_start() {
  current="start, status, frames, journal"
  write_config /dev/ttyUSB0
  local started
  started=$(ms)
  systemctl enable skerrit@lab || { fail "enable"; return; }
  echo "figure: systemctl enable (reloads every unit file) $(seconds_since "$started") s"
  started=$(ms)
  systemctl start skerrit@lab || { fail "start"; return; }
  echo "figure: systemctl start returned after $(seconds_since "$started") s (waits for READY=1)"
  [ -L /etc/systemd/system/multi-user.target.wants/skerrit@lab.service ] || fail "not enabled"
  is_state skerrit@lab active || fail "not active after start: $(prop skerrit@lab ActiveState)"
  # The relay's last line before it says READY=1 is logged before systemd's "Started".
  journalctl -q -u skerrit@lab --no-pager -o cat >"$work/journal" 2>&1
  local working ready
  working=$(grep -n 'Working\.\.\.' "$work/journal" | head -n1 | cut -d: -f1)
  ready=$(grep -n '^Started ' "$work/journal" | head -n1 | cut -d: -f1)
  [ -n "$working" ] && [ -n "$ready" ] && ((working < ready)) ||
    { cat "$work/journal"; fail "systemd saw the relay started before its start-up ended"; }
  wait_for 20 viewer_has 'keys' || fail "no frame reached the destination"
  wait_for 20 bash -c 'systemctl status --no-pager skerrit@lab | grep -q "Status: \"status: frames in"' ||
    { systemctl status --no-pager skerrit@lab; fail "systemctl status shows no status line"; }
  systemctl status --no-pager skerrit@lab | grep 'Status:'
  journal_has skerrit@lab 'status: frames in' || fail "no status line in the journal"
}

case_late_adapter() {
  current="adapter after the start"
  # The adapter's driver (and so the ttyUSB device class) arrives now; the
  # relay opens its ports when it starts, so the lab restarts it.
  busybox modprobe ftdi_sio || { fail "modprobe ftdi_sio"; return; }
  wait_for 20 test -c /dev/ttyUSB0 || { fail "no /dev/ttyUSB0"; return; }
  serial_node_for_dialout /dev/ttyUSB0
  systemctl restart skerrit@lab || { fail "restart"; return; }
  local count
  count=$(frames)
  wait_for 20 viewer_has_after "$count" 'dev0 keys 1' ||
    { tail -n3 "$work/viewer.log"; fail "the controller's key was not relayed"; }
  grep -a 'dev0 keys 1' "$work/viewer.log" | tail -n1
}

# Sends signal $1 to the relay; restarted by systemd, frames flow again.
restart_after_signal() {
  local signal=$1 pid count sent restarts
  pid=$(prop skerrit@lab MainPID)
  restarts=$(prop skerrit@lab NRestarts)
  sent=$(ms)
  kill "-$signal" "$pid"
  wait_for 60 main_pid_is_new "$pid" || { fail "not restarted after SIG$signal"; return 1; }
  wait_for 30 is_state skerrit@lab active || { fail "not active again"; return 1; }
  count=$(frames)
  wait_for 30 frames_above "$count" || { fail "no frames after the restart"; return 1; }
  echo "figure: SIG$signal to frames flowing again $(seconds_since "$sent") s"
  (($(prop skerrit@lab NRestarts) == restarts + 1)) || fail "NRestarts did not grow by one"
}

case_watchdog() {
  current="SIGSTOP, watchdog"
  mkdir -p /etc/systemd/system/skerrit@lab.service.d
  printf '[Service]\nWatchdogSec=3\n' >/etc/systemd/system/skerrit@lab.service.d/watchdog.conf
  systemctl daemon-reload && systemctl restart skerrit@lab && wait_for 20 is_state skerrit@lab active ||
    { fail "restart with WatchdogSec=3"; return; }
  restart_after_signal STOP || return
  journal_has skerrit@lab 'Watchdog timeout' || fail "the journal names no watchdog timeout"
}

case_crash() {
  current="SIGSEGV"
  restart_after_signal SEGV || return
  journal_has skerrit@lab 'status=11/SEGV' || fail "the journal names no SIGSEGV"
}

case_exit() {
  current="exit command"
  local restarts
  restarts=$(prop skerrit@lab NRestarts)
  printf exit >"/dev/udp/127.0.0.1/$listen"
  wait_for 20 is_state skerrit@lab inactive || { fail "still $(prop skerrit@lab ActiveState) after exit"; return; }
  sleep 3
  is_state skerrit@lab inactive || fail "started again after exit: $(prop skerrit@lab ActiveState)"
  (($(prop skerrit@lab NRestarts) == restarts)) || fail "restarted after exit"
}

case_multicast() {
  current="multicast, interface by address"
  ip link set lo multicast on
  ip route add 224.0.0.0/4 dev lo 2>/dev/null
  python3 - "$group_port" >"$work/group.log" 2>&1 <<'PY' &
import socket, struct, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("0.0.0.0", int(sys.argv[1])))
s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, struct.pack("4s4s", socket.inet_aton("239.1.2.3"), socket.inet_aton("127.0.0.1")))
data, source = s.recvfrom(65536)
print("group frame from", source[0], data.split(b"\n")[0].decode(errors="replace"), flush=True)
PY
  local receiver=$!
  write_config /dev/ttyUSB0
  sed -i "s/^ip = 127.0.0.1$/ip = 239.1.2.3\ninterface = 127.0.0.1\nttl = 1/; s/^port = $viewer_port$/port = $group_port/" "$lab/config.ini"
  systemctl restart skerrit@lab || { fail "restart"; return; }
  wait_for 60 grep -q 'group frame' "$work/group.log" || { cat "$work/group.log"; fail "no frame on the group"; }
  cat "$work/group.log"
  kill "$receiver" 2>/dev/null
  write_config /dev/ttyUSB0
  systemctl restart skerrit@lab
}

# A config.ini the relay rejects: a reason in STATUS= and in the journal,
# exit code 78, started once.
expect_rejected() {
  local what=$1
  systemctl reset-failed skerrit@lab 2>/dev/null
  local before
  before=$(date '+%Y-%m-%d %H:%M:%S')
  systemctl restart skerrit@lab
  wait_for 20 is_state skerrit@lab failed || { fail "$what: $(prop skerrit@lab ActiveState), not failed"; return; }
  sleep 2
  local status result restarts
  status=$(prop skerrit@lab ExecMainStatus)
  result=$(prop skerrit@lab Result)
  restarts=$(prop skerrit@lab NRestarts)
  echo "$what: exit code $status, result $result, restarts $restarts, status text: $(prop skerrit@lab StatusText)"
  journalctl -q -u skerrit@lab --since "$before" --no-pager -o cat | grep -v '^$' | tail -n 6
  [ "$status" = 78 ] || fail "$what: exit code $status, not 78"
  [ "$restarts" = 0 ] || fail "$what: restarted $restarts times"
  [ -n "$(prop skerrit@lab StatusText)" ] || fail "$what: no reason in STATUS="
  systemctl stop skerrit@lab
}

case_invalid() {
  current="invalid config.ini"
  write_config /dev/ttyUSB0
  sed -i '/^\[COM PORT\]$/,/^ports/d' "$lab/config.ini"
  expect_rejected "no controller"
  write_config /dev/ttyUSB0
  chmod 600 "$lab/config.ini"
  expect_rejected "readable by root only"
  chmod 644 "$lab/config.ini"
  systemctl reset-failed skerrit@lab 2>/dev/null
}

case_bind() {
  current="port taken"
  write_config /dev/ttyUSB0
  systemctl restart skerrit@lab && wait_for 20 is_state skerrit@lab active || { fail "lab not active"; return; }
  # A second folder on the same port: it must not say it is ready.
  write_config_in /etc/skerrit/second /dev/ttyS3
  # Its watchdog is short: no WATCHDOG=1 before READY=1 must not get it
  # killed. Its start time-out is short too: then it is started again.
  mkdir -p /etc/systemd/system/skerrit@second.service.d
  printf '[Service]\nWatchdogSec=3\nTimeoutStartSec=15\n' >/etc/systemd/system/skerrit@second.service.d/short.conf
  systemctl daemon-reload
  systemctl start --no-block skerrit@second
  wait_for 20 main_pid_of_second || { fail "second instance did not start"; return; }
  local pid
  pid=$(prop skerrit@second MainPID)
  sleep 8
  echo "second instance: $(prop skerrit@second ActiveState), status text: $(prop skerrit@second StatusText)"
  is_state skerrit@second activating || fail "second instance is $(prop skerrit@second ActiveState), not activating"
  wait_for 40 main_pid_of_second_is_not "$pid" || fail "second instance not started again after its start time-out"
  journalctl -q -u skerrit@second --no-pager -o short-monotonic | grep -v 'frames in\|^$' | grep -i 'second\|bound\|timed\|watchdog'
  journal_has skerrit@second 'start operation timed out' || fail "the journal names no start time-out"
  journal_has skerrit@second 'Watchdog timeout' && fail "the watchdog killed a relay waiting for its port"
  echo "second instance after its start time-out: $(prop skerrit@second ActiveState), restarts $(prop skerrit@second NRestarts)"
  [ -n "$(prop skerrit@second StatusText)" ] || fail "second instance gives no reason"
  local freed
  freed=$(ms)
  systemctl stop skerrit@lab
  wait_for 30 is_state skerrit@second active || fail "second instance not active once the port was free"
  echo "figure: port freed to the second instance active $(seconds_since "$freed") s"
  systemctl stop skerrit@second
  rm -rf /etc/skerrit/second /etc/systemd/system/skerrit@second.service.d
  systemctl start skerrit@lab
}

case_upgrade() {
  current="package upgrade, remove, purge"
  systemctl start skerrit@lab && wait_for 20 is_state skerrit@lab active || { fail "lab not active"; return; }
  local pid
  pid=$(prop skerrit@lab MainPID)
  local started
  started=$(ms)
  DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "upgrade"; return; }
  echo "figure: upgrade with dpkg -i $(seconds_since "$started") s"
  main_pid_is_new "$pid" && is_state skerrit@lab active || fail "not restarted by the upgrade"
  started=$(ms)
  dpkg -r tessaly >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "remove"; return; }
  echo "figure: dpkg -r $(seconds_since "$started") s"
  is_state skerrit@lab active && fail "still running after remove"
  pgrep -x skerrit >/dev/null && fail "a skerrit process is left after remove"
  dpkg -P tessaly >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "purge"; return; }
  local links
  links=$(find /etc/systemd/system -path '*.wants/skerrit@*' 2>/dev/null)
  [ -z "$links" ] || fail "enabled instances left after purge: $links"
  [ -f "$lab/config.ini" ] || fail "the lab's config.ini went with the purge"
}

# The machine's USB bus; the adapter's driver comes later (case_late_adapter).
busybox modprobe xhci_pci
echo "== case_install"
case_install
start_traffic
for step in case_start case_late_adapter case_watchdog case_crash case_exit \
  case_multicast case_invalid case_bind case_upgrade; do
  echo "== $step"
  "$step"
done
if ((${#failed[@]})); then
  printf 'failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "all cases passed"
