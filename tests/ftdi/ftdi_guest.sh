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
    busybox ln -s /proc/self/fd dev/fd
    busybox mount -t devpts -o gid=5,mode=620,ptmxmode=666 devpts dev/pts
    # The build and this script may lie under the host's /tmp or /run (a clone made there),
    # which the fresh folders would hide: keep the host's entry there visible at its own path.
    for dir in run tmp; do
        busybox mkdir -p "/host/$dir"
        busybox mount --bind "$dir" "/host/$dir"
    done
    for dir in run tmp dev/shm; do busybox mount -t tmpfs -o mode=1777 tmpfs "$dir"; done
    for path in "$kr7build" "$kr7script"; do
        for dir in run tmp; do
            case "$path" in
            /"$dir"/*)
                top=${path#/"$dir"/}
                top=${top%%/*}
                busybox mkdir -p "$dir/$top"
                busybox mount --bind "/host/$dir/$top" "$dir/$top"
                ;;
            esac
        done
    done
    busybox chroot /newroot /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash "$kr7script" "$kr7build"
    busybox poweroff -f
fi

set -u
build=$1
kr7ctl=$build/cli/kr7ctl
export HOME=/tmp/user XDG_RUNTIME_DIR=/tmp/user/run DISPLAY=:1 QT_QPA_PLATFORM=xcb
export DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/user/bus
# root's runs keep their journal out of the user's home, as sudo gives root a home of its own;
# a root-owned day file there would leave the user's runs unable to append
export XDG_STATE_HOME=/tmp/root-state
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
user() { # GROUPS: setpriv's options for the unprivileged user 1000, "none" for no groups,
    # then env, so that the user's programs keep their journal in the user's own home
    if [ "$1" = none ]; then echo --reuid=1000 --regid=1000 --clear-groups env -u XDG_STATE_HOME
    else echo --reuid=1000 --regid=1000 --groups="$1" env -u XDG_STATE_HOME; fi
}
holds() { # PID NODE: whether that process has NODE open as its standard input
    [ "$(readlink "/proc/$1/fd/0")" = "$2" ]
}
unplug() { # until the kernel has let the port go (its node may still be held open)
    ask unplug
    [ "$reply" = ok ] && wait_for 20 test -z "$(ls /sys/bus/usb-serial/devices)"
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
byid=$(ls /dev/serial/by-id/*KR7TEST1* 2>/dev/null)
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
plain='F 59.94\rS0 1000/E0 1500\rS1 10000/E1 10100\rS2 15000/E2 15200\rS3 20000/E3 20300\r'
# 220 bytes with the delimiter: under the 240 that an echo at 9600 baud allows, and its echo
# still crosses the converter in four USB packets.
long="$(printf 'S1 1000000/E1 1000100/%.0s' {1..9})S1 1000000/E1 1000100"
commands=( # arguments | the bytes the controller must receive after V CR | fake's reply mode
    "freq 59.94Hz|F 59.94\r"
    "freq 2.5kHz|F 2500\r"
    "ext 1/4 falling|X -4\r"
    "pulse laser1 1.5ms 10us|S1 15000/E1 15100\r"
    "outputs 00011|O 00011\r"
    "off|O 00000\r"
    "send S1 100|S1 100\r"
    "--delimiter 0D0A off|O 00000\r\n"
    "--separator // pulse laser2 1ms 1us|S2 10000//E2 10010\r"
    "apply /tmp/settings/PLAIN.CFG|${plain}S4 25000/E4 25400\rO 00000\r"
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

# 3. A user in dialout opens it; one without gets the no-permission message.
out=$(setpriv $(user 20) "$kr7ctl" identify 2>&1)
status=$?
problem=
[ $status = 0 ] && [[ $out == "KR7usb Ver1.00" ]] || problem="status $status, printed: $out"
take
check 3 "a user in dialout identifies the controller" "$problem"
problem=
for device in "--device /dev/ttyUSB0" ""; do
    out=$(setpriv $(user none) "$kr7ctl" $device identify 2>&1)
    status=$?
    [ $status = 2 ] && [[ $out == *"no permission"* ]] ||
        problem+=" ${device:-(sysfs)}: status $status, printed: $out;"
done
take
[ -z "$got" ] || problem+=" sent: $(shown "$got")"
check 3 "a user without dialout gets the no-permission message from kr7ctl" "$problem"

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
            out=$(setpriv $(user 20) "$kr7ctl" $device identify 2>&1)
        fi
        status=$?
        [ $status = 2 ] && [[ $out == *"is busy"* ]] ||
            problem+=" $who ${device:-(sysfs)}: status $status, printed: $out;"
    done
done
take
[ -z "$got" ] || problem+=" the busy ones sent: $(shown "$got")"
kill -TERM $holder
wait $holder
status=$?
[ $status = 143 ] || problem+=" the first kr7ctl ended with status $status, not 143 (SIGTERM)"
check 4 "a second kr7ctl gets the busy message (root: lock; a user: exclusive tty)" "$problem"

# 5. Unplugged during monitor --follow and during a batch, plugged in again: found again, also
# under another number (a program still holds the old node) through sysfs and the by-id link.
sleep 600 </dev/ttyUSB0 &
holder=$!
"$kr7ctl" monitor --follow >/tmp/follow.out 2>/tmp/follow.err &
follower=$!
problem=
# Held before the unplugging, or the converter may come back under its old number.
wait_for 10 holds $holder /dev/ttyUSB0 || problem+=" ttyUSB0 not held;"
wait_received "$(hex 'V\r')" 20 || problem+=" not identified;"
unplug || problem+=" not unplugged;"
wait_for 10 grep -q "waiting for the controller" /tmp/follow.err || problem+=" no waiting note;"
plug /dev/ttyUSB1 || problem+=" no /dev/ttyUSB1 of group dialout;"
wait_for 20 grep -q "controller found" /tmp/follow.err || problem+=" not found again;"
follow_ms=$(($(now) - plugged_at))
wait_received "$(hex 'V\r')" 10 || problem+=" no V: $(shown "$got");"
ask emit 'F=59.94'
wait_for 10 grep -q "F=59.94" /tmp/follow.out || problem+=" the controller's line not printed;"
kill -TERM $follower
wait $follower
status=$?
[ $status = 143 ] || problem+=" status $status, not 143 (SIGTERM)"
kill $holder
what="monitor --follow: unplugged, back as ttyUSB1 (ttyUSB0 held), found through sysfs"
check 5 "$what in $follow_ms ms" "$problem"

"$kr7ctl" --device "$byid" monitor --follow >/tmp/follow.out 2>/tmp/follow.err &
follower=$!
problem=
wait_received "$(hex 'V\r')" 20 || problem+=" not identified;"
unplug || problem+=" not unplugged;"
plug /dev/ttyUSB0 || problem+=" no /dev/ttyUSB0 of group dialout;"
wait_for 20 grep -q "controller found" /tmp/follow.err || problem+=" not found again;"
[ "$(readlink -f "$byid")" = /dev/ttyUSB0 ] ||
    problem+=" the by-id link points to $(readlink "$byid");"
wait_received "$(hex 'V\r')" 10 || problem+=" no V: $(shown "$got");"
kill -TERM $follower
wait $follower
status=$?
[ $status = 143 ] || problem+=" status $status, not 143 (SIGTERM)"
check 5 "monitor --follow --device by-id: back as ttyUSB0, found through the link" "$problem"

{ echo off; sleep 4; echo off; } | "$kr7ctl" --device /dev/ttyUSB0 batch >/tmp/batch.out 2>&1 &
batch=$!
problem=
wait_received "$(hex 'V\rO 00000\r')" 20 || problem+=" first line not sent: $(shown "$got");"
unplug || problem+=" not unplugged;"
wait $batch
status=$?
[ $status = 4 ] && grep -q "went away" /tmp/batch.out ||
    problem+=" status $status, printed: $(cat /tmp/batch.out);"
plug /dev/ttyUSB0 || problem+=" no /dev/ttyUSB0 of group dialout;"
out=$("$kr7ctl" identify 2>&1) || problem+=" not found again: $out"
take
check 5 "batch: ends at the unplugging (exit status 4), found again after plugging in" "$problem"

# 6. The panel under Xvfb, as a user in dialout; its status read through its accessibility
# interface (AT-SPI on D-Bus), as a screen reader reads it.
# One helper for the whole round: every call on the bus is slow under emulation, so it finds
# the panel's labels once per panel and then only reads them.
cat >/tmp/a11y.py <<'EOF'
import dbus, sys, time
bus = dbus.bus.BusConnection(dbus.SessionBus().get_object("org.a11y.Bus", "/org/a11y/bus")
                             .GetAddress(dbus_interface="org.a11y.Bus"))
daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
A = "org.a11y.atspi.Accessible"
def panel():
    for name in bus.list_names():
        if name.startswith(":") and open("/proc/%d/comm" % daemon.GetConnectionUnixProcessID(
                name)).read().strip() == "kr7panel":
            return name
def widgets(name, path, want, into, depth=0):  # of role want, inside the roles into
    o = bus.get_object(name, path, introspect=False)
    role = o.GetRoleName(dbus_interface=A)
    if role == want:
        yield o
    elif depth < 4 and role in into:
        for child in o.GetChildren(dbus_interface=A):
            yield from widgets(*child, want, into, depth + 1)
labels, owner = [], None
for request in iter(sys.stdin.readline, ""):
    what, seconds, text = request.rstrip("\n").split(" ", 2)
    deadline, answer, shown = time.monotonic() + float(seconds), None, []
    while answer is None:
        try:
            name = panel()
            if what == "press":  # a button of the file list
                found = list(widgets(name, "/org/a11y/atspi/accessible/root", "push button",
                                     ("application", "dialog")))
            else:
                if owner != name:
                    labels, owner = list(widgets(name, "/org/a11y/atspi/accessible/root",
                                                 "label", ("application", "frame", "filler",
                                                           "panel"))), name
                found = labels
            shown = [(str(o.Get(A, "Name", dbus_interface=dbus.PROPERTIES_IFACE)), o)
                     for o in found if o.GetState(dbus_interface=A)[0] & 1 << 25]
        except (dbus.DBusException, TypeError):  # no panel yet, or a widget just gone
            owner = None
        for name, o in shown:
            if what == "press" and name == text:
                answer = "ok" if o.DoAction(0, dbus_interface="org.a11y.atspi.Action") else "no"
            elif what == "label" and text in name:
                answer = "ok"
        if answer is None and time.monotonic() > deadline:
            answer = "shown: " + " | ".join(name.strip() for name, o in shown if name.strip())
        time.sleep(0.2)
    print(answer, flush=True)
EOF
a11y() { # press|label SECONDS TEXT: press a button of the file list, or wait for a label
    echo "$*" >&"${a11y_helper[1]}"
    IFS= read -r reply <&"${a11y_helper[0]}"
    [ "$reply" = ok ]
}
panel() { # GROUPS: the panel started as that user, found through sysfs, its file list passed
    setpriv $(user "$1") env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$build/app/kr7panel" \
        --settings-dir /tmp/user/settings ext >>/tmp/panel.log 2>&1 &
    panel=$!
    a11y press 90 新規
}
Xvfb :1 -screen 0 1024x768x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
setpriv $(user 20) dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --fork --nopidfile
# The accessibility bus is there before the panel starts, which then joins it.
setpriv $(user 20) dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null
coproc a11y_helper { setpriv $(user 20) python3 -u /tmp/a11y.py; }
wait_for 30 test -S /tmp/.X11-unix/X1 || say "-- no X server: $(cat /tmp/xvfb.log)"

# 3 (the panel's part): without dialout the panel starts unconnected, says why and what to do,
# and sends nothing.
no_permission_status="KR7usbを開く権限がありません。"
problem=
panel none || problem+=" no file list;"
a11y label 30 "$no_permission_status" || problem+=" $reply;"
a11y label 5 "dialoutグループに追加し再ログイン" || problem+=" $reply;"
take
[ -z "$got" ] || problem+=" sent: $(shown "$got")"
kill $panel
wait $panel
check 3 "the panel without dialout shows \"$no_permission_status\" and what to do" "$problem"

# 4 (the panel's part): a panel that finds the device busy says so, and does not take it over
# when the other program lets go: nothing is sent behind that program's back.
"$kr7ctl" --device /dev/ttyUSB0 monitor >/dev/null 2>&1 &
holder=$!
wait_received "$(hex 'V\r')" 20
problem=
panel 20 || problem+=" no file list;"
a11y label 30 "KR7usbは他のプログラムが使用中" || problem+=" $reply;"
kill -TERM $holder
wait $holder
sleep 4
take
[ -z "$got" ] || problem+=" sent after the other program let go: $(shown "$got")"
kill $panel
wait $panel
check 4 "the panel finding the device busy says so and takes nothing over" "$problem"

problem=
started=$(now)
panel 20 || problem+=" no file list;"
wait_received "$(hex 'V\r')" 60 || problem+=" no V: $(shown "$got");"
a11y label 30 "KR7usbを確認しました" || problem+=" not identified: $reply;"
check 6 "the panel identifies the controller at start ($(($(now) - started)) ms)" "$problem"
problem=
unplug || problem+=" not unplugged;"
a11y label 30 "KR7usbが取り外されました" || problem+=" $reply;"
check 6 "unplugged: the panel shows the removal" "$problem"
problem=
plug /dev/ttyUSB0 || problem+=" no /dev/ttyUSB0 of group dialout;"
wait_received "$(hex 'V\rO 00000\r')" 30 || problem+=" sent: $(shown "$got");"
panel_ms=$(($(now) - plugged_at))
a11y label 30 "KR7usbを再接続しました。出力はOFFです。" || problem+=" $reply;"
check 6 "plugged in again: identified, every output off (V, O 00000) in $panel_ms ms" "$problem"

sleep 600 </dev/ttyUSB0 &
holder=$!
problem=
wait_for 10 holds $holder /dev/ttyUSB0 || problem+=" ttyUSB0 not held;"
unplug || problem+=" not unplugged;"
a11y label 30 "KR7usbが取り外されました" || problem+=" $reply;"
plug /dev/ttyUSB1 || problem+=" no /dev/ttyUSB1 of group dialout;"
wait_received "$(hex 'V\rO 00000\r')" 30 || problem+=" sent: $(shown "$got");"
panel_renumbered_ms=$(($(now) - plugged_at))
a11y label 30 "KR7usbを再接続しました。出力はOFFです。" || problem+=" $reply;"
kill $holder $panel
wait $panel
what="the panel: back as ttyUSB1 (ttyUSB0 held), found by its remembered by-id name"
check 5 "$what, reconnected in $panel_renumbered_ms ms" "$problem"

# 7. Figures: the round trip of one echo-checked line through ftdi_sio and through a
# pseudo-terminal in the same guest, and the time to reconnect once the node is there.
round_trip() { # DEVICE: microseconds per line, from the first echo to the last of a batch
    local first= last= count=0
    while read -r _; do
        last=${EPOCHREALTIME/./}
        first=${first:-$last}
        count=$((count + 1))
    done < <(for _ in {1..51}; do echo 'pulse laser1 1ms 10us'; done |
        "$kr7ctl" --device "$1" batch 2>/tmp/round_trip.err)
    if [ $count = 51 ]; then echo $(((last - first) / 50)); else cat /tmp/round_trip.err; fi
}
"$build/sim/kr7sim" --quiet >/tmp/sim.out &
sim=$!
wait_for 20 test -s /tmp/sim.out
ftdi_us=$(round_trip /dev/ttyUSB1)
pty_us=$(round_trip "$(head -1 /tmp/sim.out)")
take
kill $sim
problem=
[[ $ftdi_us =~ ^[0-9]+$ && $pty_us =~ ^[0-9]+$ ]] || problem="not measured: $ftdi_us $pty_us"
[ -z "$problem" ] && say "FIGURE round trip of one echo-checked line: ftdi_sio $ftdi_us us," \
    "pty $pty_us us, ratio $(awk "BEGIN { printf \"%.1f\", $ftdi_us / $pty_us }")"
say "FIGURE reconnect after the node appears: kr7ctl monitor --follow $follow_ms ms," \
    "panel $panel_ms ms"
check 7 "figures measured" "$problem"
ask done
