#!/usr/bin/env bash
# Starts (or stops) a PulseAudio daemon with a null sink, so that ALSA's "default" device opens
# on a machine without sound hardware. Usage: pulse-null-sink.sh start|stop STATEDIR
set -u
cmd=$1 state=$2
mkdir -p "$state"
pidfile=$state/pulseaudio.pid
case "$cmd" in
  start)
    if [ -s "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then exit 0; fi
    if pgrep -x pulseaudio >/dev/null; then exit 0; fi   # someone else's daemon serves us already
    if [ "$(id -u)" -eq 0 ]; then
      pulseaudio --system --disallow-exit --disallow-module-loading -n \
        -L "module-null-sink sink_name=null" \
        -L "module-native-protocol-unix auth-anonymous=1" \
        --daemonize=no >"$state/pulseaudio.log" 2>&1 &
    else
      pulseaudio --disallow-exit -n --exit-idle-time=-1 \
        -L "module-null-sink sink_name=null" -L "module-native-protocol-unix" \
        --daemonize=no >"$state/pulseaudio.log" 2>&1 &
    fi
    echo $! >"$pidfile"
    for _ in $(seq 50); do
      pactl info >/dev/null 2>&1 && exit 0
      [ -e /var/run/pulse/native ] && exit 0
      sleep 0.1
    done
    echo "PulseAudio did not come up; see $state/pulseaudio.log" >&2
    cat "$state/pulseaudio.log" >&2
    exit 1
    ;;
  stop)
    if [ -s "$pidfile" ]; then
      pid=$(cat "$pidfile")
      kill "$pid" 2>/dev/null
      for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      rm -f "$pidfile"
    fi
    exit 0
    ;;
esac
