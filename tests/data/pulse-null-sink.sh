#!/usr/bin/env bash
# Starts (or stops) a PulseAudio daemon with a null sink, so that ALSA's "default" device opens
# on a machine without sound hardware. Usage: pulse-null-sink.sh start|stop STATEDIR
#
# Several test runs may need the daemon at once (ctest in parallel build folders, or two ctest
# runs in one), and a root machine can only run one system daemon. So the daemon is shared:
# every start registers its caller (the ctest process) in a users folder, every stop removes it,
# and the daemon this script started is stopped only when the last user has gone. A caller that
# died without its stop is dropped the next time anyone starts or stops. A daemon that this script
# did not start is used but never stopped.
set -u
cmd=${1:-} state=${2:-}
if [ -z "$cmd" ] || [ -z "$state" ]; then
  echo "usage: $0 start|stop STATEDIR" >&2
  exit 2
fi
mkdir -p "$state"

shared=${TMPDIR:-/tmp}/tagwright-sound-$(id -u)
mkdir -p "$shared/users"
ours=$shared/daemon.pid     # present only while a daemon started here runs
log=$shared/pulseaudio.log
user=$PPID                  # the test driver that runs this script

exec 9>"$shared/lock"
flock 9

if [ "$(id -u)" -eq 0 ]; then
  export PULSE_SERVER=unix:/var/run/pulse/native
fi

alive() { [ -n "$1" ] && kill -0 "$1" 2>/dev/null; }
answers() { pactl info >/dev/null 2>&1; }
drop_gone_users() {
  for f in "$shared"/users/*; do
    [ -e "$f" ] || continue
    alive "$(basename "$f")" || rm -f "$f"
  done
}
users_left() { [ -n "$(ls -A "$shared/users")" ]; }

stop_ours() {
  [ -s "$ours" ] || { rm -f "$ours"; return 0; }
  local pid
  pid=$(cat "$ours")
  if alive "$pid"; then
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do alive "$pid" || break; sleep 0.1; done
    if alive "$pid"; then
      kill -KILL "$pid" 2>/dev/null
      for _ in $(seq 20); do alive "$pid" || break; sleep 0.1; done
    fi
  fi
  rm -f "$ours"
}

case "$cmd" in
  start)
    drop_gone_users
    echo "$user" >"$shared/users/$user"
    if answers; then exit 0; fi
    # A daemon of ours that no longer answers is of no use to anyone.
    stop_ours
    if [ "$(id -u)" -eq 0 ]; then
      setsid pulseaudio --system --disallow-exit --disallow-module-loading -n \
        -L "module-null-sink sink_name=null" \
        -L "module-native-protocol-unix auth-anonymous=1" \
        --daemonize=no </dev/null >"$log" 2>&1 9>&- &
    else
      setsid pulseaudio --disallow-exit -n --exit-idle-time=-1 \
        -L "module-null-sink sink_name=null" -L "module-native-protocol-unix" \
        --daemonize=no </dev/null >"$log" 2>&1 9>&- &
    fi
    pid=$!
    echo "$pid" >"$ours"
    for _ in $(seq 100); do
      if answers; then
        cp "$log" "$state/pulseaudio.log" 2>/dev/null
        exit 0
      fi
      alive "$pid" || break
      sleep 0.1
    done
    echo "PulseAudio did not come up:" >&2
    cat "$log" >&2
    stop_ours
    rm -f "$shared/users/$user"
    exit 1
    ;;
  stop)
    rm -f "$shared/users/$user"
    drop_gone_users
    users_left || stop_ours
    exit 0
    ;;
  *)
    echo "usage: $0 start|stop STATEDIR" >&2
    exit 2
    ;;
esac
