#!/bin/sh
# The guest side of the FTDI driver test (see README.md beside this file).
#
# Runs twice. First as the initramfs's /init under busybox: loads the modules, mounts the host's
# root read-only over 9p with fresh /proc, /sys, /dev, /run and /tmp, and runs itself there with
# the host's bash. Then it runs the cases against the FT232 that the host emulates, asking the
# host over /dev/ttyS1 for what only the host can do.
if [ "$$" = 1 ]; then
    export PATH=/bin
    busybox mount -t proc proc /proc
    busybox mount -t devtmpfs dev /dev
    for module in /modules/*.ko; do busybox insmod "$module" || echo "cannot load $module"; done
    busybox mount -t 9p -o ro,trans=virtio,version=9p2000.L,msize=512000,cache=loose \
        hostroot /newroot || busybox poweroff -f
    cd /newroot || busybox poweroff -f
    busybox mount -t proc proc proc
    busybox mount -t sysfs sys sys
    busybox mount -t devtmpfs dev dev
    busybox mkdir -p dev/pts dev/shm
    busybox mount -t devpts -o gid=5,mode=620,ptmxmode=666 devpts dev/pts
    for dir in run tmp dev/shm; do busybox mount -t tmpfs -o mode=1777 tmpfs "$dir"; done
    busybox chroot /newroot /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash "$kr7script" "$kr7build"
    busybox poweroff -f
fi

set -u
build=$1
kr7ctl=$build/cli/kr7ctl
export HOME=/tmp/user XDG_RUNTIME_DIR=/tmp/user/run DISPLAY=:1 QT_QPA_PLATFORM=xcb
export DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/user/bus
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
chown -R 1000:1000 "$HOME"

exec 3<>/dev/ttyS1
stty -F /dev/ttyS1 raw -echo 115200
ask() { # REQUEST...: the host's one-line answer in $reply
    printf '%s\n' "$*" >&3
    IFS= read -r reply <&3
}
say() { local text="$*"; ask say "${text//$'\n'/ | }"; }
check() { # CASE WHAT PROBLEM: a PASS line when PROBLEM is empty, else a FAIL line
    if [ -z "$3" ]; then say "PASS $1 $2"; else say "FAIL $1 $2: $3"; fi
}
hex() { printf "$1" | od -An -v -tx1 | tr -d ' \n'; } # of a printf format
shown() { printf "$(sed 's/../\\x&/g' <<<"$1")" | od -An -c | tr -s ' \n' ' '; }
now() { t=${EPOCHREALTIME/./}; echo $((t / 1000)); } # milliseconds
got=
take() { # everything the fake received since the last take, in hexadecimal, into $got
    ask received
    got=${reply#-}
}
wait_received() { # HEX SECONDS: wait until the fake has received HEX; what came is in $got
    local until=$(($(now) + $2 * 1000)) all=
    while :; do
        take
        all+=$got
        [[ $all == *"$1"* ]] && break
        [ "$(now)" -ge $until ] && break
        sleep 0.05
    done
    got=$all
    [[ $got == *"$1"* ]]
}
wait_for() { # SECONDS COMMAND...: until COMMAND succeeds
    local until=$(($(now) + $1 * 1000))
    shift
    until "$@"; do
        [ "$(now)" -ge $until ] && return 1
        sleep 0.02
    done
}
as_user() { # GROUPS COMMAND...: as the unprivileged user 1000, "none" for no groups
    local groups=--groups=$1
    [ "$1" = none ] && groups=--clear-groups
    shift
    setpriv --reuid=1000 --regid=1000 "$groups" "$@"
}
unplug() {
    ask unplug
    [ "$reply" = ok ] && wait_for 20 test ! -e /dev/ttyUSB0
}
plug() { # NODE: plugged in, until NODE is there with its group; the time in $plugged_at
    ask plug
    wait_for 30 test -e "$1" && plugged_at=$(now) && udevadm settle --timeout=30 &&
        [ "$(stat -c %G "$1")" = dialout ]
}
say "-- guest up $(cut -d' ' -f1 /proc/uptime) s after boot, kernel $(uname -r)"

# udevadm takes the chroot for a container and would do nothing.
export SYSTEMD_IGNORE_CHROOT=1
/lib/systemd/systemd-udevd --daemon
udevadm trigger --action=add --subsystem-match=tty --sysname-match='ttyUSB*'
udevadm settle --timeout=30
byid=$(ls /dev/serial/by-id/*FTDI* /dev/serial/by-id/*QEMU* 2>/dev/null | head -1)
problem=
[ -c /dev/ttyUSB0 ] || problem="no /dev/ttyUSB0"
[ "$(stat -c %G:%a /dev/ttyUSB0)" = dialout:660 ] ||
    problem+=" /dev/ttyUSB0 is $(stat -c %U:%G:%a /dev/ttyUSB0), not group dialout 660"
[ "$(readlink -f "$byid")" = /dev/ttyUSB0 ] || problem+=" no /dev/serial/by-id link to it"
check 0 "udev: /dev/ttyUSB0 of group dialout, ${byid:-no by-id link}" "$problem"
take

# 1. Found through sysfs, without --device; the latency timer at 1 ms.
latency=/sys/bus/usb-serial/devices/ttyUSB0/latency_timer
before=$(cat $latency)
out=$("$kr7ctl" identify 2>&1)
status=$?
take
problem=
[ $status = 0 ] && [[ $out == "KR7usb Ver1.00" ]] || problem="status $status, printed: $out"
[ "$got" = "$(hex 'V\r')" ] || problem+=" sent: $(shown "$got")"
[ "$(cat $latency)" = 1 ] && [ "$before" != 1 ] ||
    problem+=" latency timer $before ms before, $(cat $latency) ms after"
check 1 "kr7ctl identify finds ttyUSB0 through sysfs, latency timer $before -> 1 ms" "$problem"

# 2. Each command's exact bytes at the controller, every echo checked.
mkdir -p /tmp/settings
printf '%s\r\n' CameraFreq=59.94 CameraFUnit=0 CameraDelay=0.1 CameraDlyUnit=0 Laser1Delay=1 \
    Laser1Unit=0 Laser2Delay=1500 Laser2Unit=1 Aux1Delay=2 Aux1Unit=0 Aux2Delay=2.5 Aux2Unit=0 \
    PulsWidth1=500 PulsWidth2=100 PulsWidth3=200 PulsWidth4=300 PulsWidth5=400 \
    >/tmp/settings/PLAIN.CFG
long="$(printf 'S1 1000000/E1 1000100/%.0s' {1..19})S1 1000000/E1 1000100"
commands=( # arguments | the bytes the controller must receive after V CR | fake's reply mode
    "freq 59.94Hz|F 59.94\r"
    "freq 2.5kHz|F 2500\r"
    "ext 1/4 falling|X -4\r"
    "pulse laser1 1.5ms 10us|S1 15000/E1 15100\r"
    "outputs 00011|O 00011\r"
    "off|O 00000\r"
    "send S1 100|S1 100\r"
    "--delimiter 0D0A off|O 00000\r\n"
    "--separator : pulse laser2 1ms 1us|S2 10000:E2 10010\r"
    "apply /tmp/settings/PLAIN.CFG|F 59.94\rS0 1000/E0 1500\rS1 10000/E1 10100\rS2 15000/E2 15200\rS3 20000/E3 20300\rS4 25000/E4 25400\rO 00000\r"
    "batch|S2 20000/E2 20100\rO 00110\r"
    "send $long|$long\r"
    "pulse aux2 2ms 5us|S4 20000/E4 20050\r|split 3 10"
)
for row in "${commands[@]}"; do
    IFS='|' read -r arguments wire mode <<<"$row"
    read -ra words <<<"$arguments"
    [ "${words[0]}" = send ] && words=(send "${arguments#send }")
    ask mode "${mode:-normal}"
    out=$(printf 'pulse laser2 2ms 10us\noutputs 00110\n' |
        "$kr7ctl" --device /dev/ttyUSB0 --json "${words[@]}" 2>&1)
    status=$?
    take
    problem=
    [ $status = 0 ] && [[ $out != *'"match":false'* ]] || problem="status $status, printed: $out"
    [ "$got" = "$(hex "V\r$wire")" ] || problem+=" sent: $(shown "$got")"
    what=${arguments:0:40}
    [ "$mode" ] && what+=", echo in pieces ($mode)"
    [ ${#arguments} -gt 40 ] && what+="... (${#arguments} bytes, echo over several USB packets)"
    check 2 "kr7ctl $what" "$problem"
done
ask mode mute # the controller identifies itself but echoes nothing
out=$("$kr7ctl" --device /dev/ttyUSB0 off 2>&1)
status=$?
ask mode normal
take
problem=
[ $status = 4 ] && [[ $out == *"no echo"* ]] || problem="status $status, printed: $out"
check 2 "a missing echo is noticed (exit status 4)" "$problem"

# 4. Busy: the tty is for one program at a time, root or not.
"$kr7ctl" --device /dev/ttyUSB0 monitor >/dev/null 2>&1 &
holder=$!
wait_received "$(hex 'V\r')" 20
problem=
for who in root dialout; do
    for device in "--device /dev/ttyUSB0" ""; do
        if [ $who = root ]; then
            out=$("$kr7ctl" $device identify 2>&1)
        else
            out=$(as_user 20 "$kr7ctl" $device identify 2>&1)
        fi
        status=$?
        [ $status = 2 ] && [[ $out == *"is busy"* ]] ||
            problem+=" $who ${device:-(sysfs)}: status $status, printed: $out;"
    done
done
take
[ -z "$got" ] || problem+=" the busy ones sent: $(shown "$got")"
kill -TERM $holder
wait $holder || problem+=" the first kr7ctl ended with status $?"
check 4 "a second kr7ctl gets the busy message (root: lock; a user: exclusive tty)" "$problem"

# 3. A user in dialout opens it; one without gets the no-permission message.
out=$(as_user 20 "$kr7ctl" identify 2>&1)
status=$?
problem=
[ $status = 0 ] && [[ $out == "KR7usb Ver1.00" ]] || problem="status $status, printed: $out"
take
check 3 "a user in dialout identifies the controller" "$problem"
problem=
for device in "--device /dev/ttyUSB0" ""; do
    out=$(as_user none "$kr7ctl" $device identify 2>&1)
    status=$?
    [ $status = 2 ] && [[ $out == *"no permission"* ]] ||
        problem+=" ${device:-(sysfs)}: status $status, printed: $out;"
done
take
[ -z "$got" ] || problem+=" sent: $(shown "$got")"
check 3 "a user without dialout gets the no-permission message from kr7ctl" "$problem"

echo end
ask done
