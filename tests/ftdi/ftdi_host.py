#!/usr/bin/env python3
"""The host side of the FTDI driver test (see README.md beside this file).

Boots a Debian kernel under QEMU with an emulated FT232 whose far end is the fake controller
served here, the host's root shared read-only, and runs ftdi_guest.sh in the guest. The guest
asks for what only the host can do (unplug, plug, the bytes the fake received) over a second
serial port and reports each case; this script prints the reports and the summary.

Usage: ftdi_host.py BUILDDIR    exit status 0 passed, 1 failed, 77 skipped (QEMU cannot run)

KR7_FTDI_FAKE_KVM_HANG=1 treats this machine as one whose /dev/kvm opens but cannot run a guest:
the first boot is a QEMU that never starts its guest, which is to be given up after
KVM_START_SECONDS and booted again with TCG.
"""
import json
import os
import re
import selectors
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
HERE = os.path.dirname(os.path.abspath(__file__))
GUEST = os.environ.get("KR7_FTDI_GUEST") or os.path.join(HERE, "ftdi_guest.sh")  # for trying
# The modules the guest needs, in load order: virtio and 9p for the host's root, xHCI and the
# FTDI driver for the converter.
MODULES = ["virtio_ring", "virtio", "virtio_pci_legacy_dev", "virtio_pci_modern_dev",
           "virtio_pci", "netfs", "fscache", "9pnet", "9pnet_virtio", "9p", "usb-common",
           "usbcore", "xhci-hcd", "xhci-pci", "usbserial", "ftdi_sio"]
FT232 = {"driver": "usb-serial", "id": "ftdi", "bus": "xhci.0", "chardev": "ft",
         "serial": "KR7TEST1"}
GUEST_TIME_LIMIT = 600  # seconds; the guest needs about 100 s on two cores, 3 min when loaded
# The kernel's setup code writes to the console (earlyprintk) within a second of the start, under
# KVM and under TCG alike, long before the guest's first request. A guest that has written
# nothing by these bounds does not run under that accelerator. /dev/kvm can be opened on a
# virtual machine without nested virtualisation, where a guest under it never runs at all.
KVM_START_SECONDS = 10
TCG_START_SECONDS = 120


class NotStarted(Exception):
    """The guest never ran under this accelerator: QEMU ended, or wrote nothing in time."""

    def __init__(self, why, qemu_ended):
        super().__init__(why)
        self.qemu_ended = qemu_ended


def skip(why):
    print(f"SKIPPED: {why}", flush=True)
    sys.exit(SKIPPED)


def run(*command, cwd=None):
    return subprocess.run(command, cwd=cwd, capture_output=True, text=True)


def guest_kernel():
    """The Debian kernel and busybox, unpacked once into a cache: never installed."""
    depends = run("apt-cache", "depends", "linux-image-amd64").stdout
    found = re.search(r"Depends: (linux-image-\S+)", depends)
    if not found:
        skip("no Debian kernel package known to apt (linux-image-amd64)")
    package = found.group(1)
    cache = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"),
                         "kr7panel", "ftdi-guest", package)
    if os.path.exists(os.path.join(cache, "ready")):
        return cache
    shutil.rmtree(cache, ignore_errors=True)
    os.makedirs(cache)
    got = run("apt-get", "download", package, "busybox-static", cwd=cache)
    debs = [f for f in os.listdir(cache) if f.endswith(".deb")]
    if got.returncode != 0 or len(debs) != 2:
        skip(f"cannot download {package} and busybox-static: {got.stderr.strip()}")
    for deb in debs:
        wanted = ["./bin/busybox"] if deb.startswith("busybox") else \
            ["./boot/vmlinuz-*"] + [f"*/{m}.ko" for m in MODULES]
        tar = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", deb], cwd=cache,
                               stdout=subprocess.PIPE)
        subprocess.run(["tar", "-x", "--wildcards"] + wanted, cwd=cache, stdin=tar.stdout,
                       check=True)
        tar.wait()
        os.remove(os.path.join(cache, deb))
    open(os.path.join(cache, "ready"), "w").close()
    return cache


def initramfs(cache, path):
    """A newc cpio: busybox, the modules, and the guest script as /init."""
    def entry(name, mode, data=b"", rdev=(0, 0)):
        fields = [0, mode, 0, 0, 1, 0, len(data), 0, 0, rdev[0], rdev[1], len(name) + 1, 0]
        head = b"070701" + b"".join(b"%08X" % f for f in fields) + name.encode() + b"\0"
        out.write(head + b"\0" * (-len(head) % 4) + data + b"\0" * (-len(data) % 4))

    def file(name, source, mode=0o100755):
        with open(source, "rb") as f:
            entry(name, mode, f.read())

    with open(path, "wb") as out:
        for d in ["bin", "dev", "proc", "sys", "newroot", "modules"]:
            entry(d, 0o40755)
        entry("dev/console", 0o20600, rdev=(5, 1))
        file("bin/busybox", os.path.join(cache, "bin/busybox"))
        entry("bin/sh", 0o120777, b"busybox")
        file("init", GUEST)
        for number, module in enumerate(MODULES):
            found = run("find", cache, "-name", module + ".ko").stdout.split()
            file(f"modules/{number:02}-{module}.ko", found[0], 0o100644)
        entry("TRAILER!!!", 0)


class Fake:
    """The controller at the converter's far end: echoes every command as KEY=value parts joined
    by "/" and ended by CR, and answers V with its identification. Records every byte."""
    Command = re.compile(rb"(?<![A-Za-z])(V|F|X|O|[SE][0-9])[ \t=]*([-+]?[0-9.]*)")

    def __init__(self):
        self.conn, self.received, self.line = None, bytearray(), b""
        self.mode, self.queue = ["normal"], []  # queue: (when, bytes) still to be sent

    def feed(self, data):
        self.received += data
        self.line += data
        while (end := re.search(rb"[\r\n\x03]", self.line)):
            line, self.line = self.line[:end.start()], self.line[end.end():]
            # "mute": the controller identifies itself but echoes nothing else.
            if line and (self.mode[0] != "mute" or line == b"V"):
                self.send(self.answer(line) + b"\r")

    def answer(self, line):
        parts = [b"KR7usb Ver1.00" if key == b"V" else key + b"=" + (value or b"ERR")
                 for key, value in self.Command.findall(line)]
        return b"/".join(parts) if parts else b"ERR"

    def send(self, reply):
        # "split N MS": the reply goes out N bytes at a time, MS ms apart, so each piece
        # travels in a USB packet of its own.
        size, gap = (int(self.mode[1]), int(self.mode[2]) / 1000) \
            if self.mode[0] == "split" else (len(reply), 0)
        when = max([time.monotonic()] + [w for w, _ in self.queue])
        for start in range(0, len(reply), size):
            self.queue.append((when + gap * (start // size), reply[start:start + size]))

    def flush(self):
        now = time.monotonic()
        while self.queue and self.queue[0][0] <= now:
            self.conn.sendall(self.queue.pop(0)[1])
        return self.queue[0][0] - now if self.queue else None


class Host:
    def __init__(self, work):
        os.makedirs(work)
        self.work, self.fake, self.selector = work, Fake(), selectors.DefaultSelector()
        self.passed = self.failed = 0
        self.done = False
        self.ctl = self.qmp = None
        self.ctl_buffer = self.qmp_buffer = b""
        self.unplug_deadline = None  # while an unplugging waits for QEMU's word
        self.started = self.start_seconds = None

    def listen(self, name):
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(os.path.join(self.work, name))
        server.listen(1)
        return server

    def log(self, name, lines=60):
        with open(os.path.join(self.work, name), errors="replace") as f:
            return "".join(f.readlines()[-lines:])

    def stop(self, process, why):
        ended = process.poll() is not None
        if not ended:
            process.kill()
        process.wait()
        raise NotStarted(why, ended)

    def console_written(self):
        """Whether the guest has written to its console; when it first did, in start_seconds."""
        if self.start_seconds is None:
            console = os.path.join(self.work, "console.log")
            if os.path.exists(console) and os.path.getsize(console):
                self.start_seconds = time.monotonic() - self.started
        return self.start_seconds is not None

    def accept(self, server, name, process):
        server.settimeout(0.2)
        deadline = time.monotonic() + 60
        while True:
            try:
                conn = server.accept()[0]
                break
            except socket.timeout:
                if process.poll() is not None:
                    self.stop(process, f"QEMU ended: {self.log('qemu.log').strip()}")
                if time.monotonic() > deadline:
                    self.stop(process, f"QEMU did not connect its {name} socket in 60 s")
        conn.setblocking(False)
        return conn

    def reply(self, text):
        self.ctl.sendall(text.encode() + b"\n")

    def qmp_send(self, command, **arguments):
        self.qmp.sendall(json.dumps({"execute": command, "arguments": arguments}).encode())

    def on_ctl(self, line):
        word, _, rest = line.partition(" ")
        if word == "say":
            print(rest, flush=True)
            self.passed += rest.startswith("PASS")
            self.failed += rest.startswith("FAIL")
            self.reply("ok")
        elif word == "received":  # every byte since the last asking, in hexadecimal
            self.reply(self.fake.received.hex() or "-")
            self.fake.received.clear()
        elif word == "mode":
            self.fake.mode = rest.split() or ["normal"]
            self.reply("ok")
        elif word == "emit":  # an unsolicited line from the controller
            self.fake.send(rest.encode() + b"\r")
            self.reply("ok")
        elif word == "unplug":  # answered once QEMU reports the device gone
            self.unplug_deadline = time.monotonic() + 30
            self.qmp_send("device_del", id="ftdi")
        elif word == "plug":
            self.qmp_send("device_add", **FT232)
            self.reply("ok")
        elif word == "done":
            self.done = True
            self.reply("ok")
        else:
            self.reply("unknown request")

    def on_qmp(self, message):
        if message.get("event") == "DEVICE_DELETED" and self.unplug_deadline and \
                message.get("data", {}).get("device") == "ftdi":
            self.unplug_deadline = None
            self.reply("ok")
        elif "error" in message:
            print(f"QMP error: {message['error']}", flush=True)
            if self.unplug_deadline:
                self.unplug_deadline = None
                self.reply("error")

    def run(self, qemu, start_seconds):
        """Runs the guest to its end. Raises NotStarted when the guest has written nothing to
        its console within start_seconds (QEMU stopped) or QEMU ended before it wrote."""
        servers = {name: self.listen(name + ".sock") for name in ("ft", "ctl", "qmp")}
        process = subprocess.Popen(qemu + [
            "-chardev", f"socket,id=ft,path={self.work}/ft.sock",
            "-device", "usb-serial," + ",".join(f"{k}={v}" for k, v in FT232.items()
                                                 if k != "driver"),
            "-chardev", f"socket,id=ctl,path={self.work}/ctl.sock", "-serial", "chardev:ctl",
            "-chardev", f"socket,id=qmp,path={self.work}/qmp.sock",
            "-mon", "chardev=qmp,mode=control"],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.work, "qemu.log"), "w"))
        self.fake.conn = self.accept(servers["ft"], "FT232", process)
        self.ctl = self.accept(servers["ctl"], "control", process)
        self.qmp = self.accept(servers["qmp"], "QMP", process)
        try:
            self.qmp_send("qmp_capabilities")
        except OSError:  # QEMU connected its sockets, then gave up (KVM refused it, say)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
            self.stop(process, f"QEMU closed its monitor: {self.log('qemu.log').strip()}")
        for conn in (self.fake.conn, self.ctl, self.qmp):
            self.selector.register(conn, selectors.EVENT_READ)
        self.started = time.monotonic()
        deadline, start_deadline = self.started + GUEST_TIME_LIMIT, self.started + start_seconds
        while process.poll() is None and time.monotonic() < deadline:
            if not self.console_written() and time.monotonic() > start_deadline:
                self.stop(process, f"the guest wrote nothing to its console in "
                                   f"{start_seconds} s, QEMU stopped")
            if self.unplug_deadline and time.monotonic() > self.unplug_deadline:
                self.unplug_deadline = None
                self.reply("QEMU did not report the device gone")
            due = self.fake.flush()
            wait = 1.0 if self.start_seconds is not None else 0.1
            for key, _ in self.selector.select(min(wait, due) if due is not None else wait):
                try:
                    data = key.fileobj.recv(65536)
                except ConnectionResetError:  # QEMU gone
                    data = b""
                if key.fileobj is self.fake.conn:
                    self.fake.feed(data)
                elif key.fileobj is self.ctl:
                    self.ctl_buffer += data
                    while b"\n" in self.ctl_buffer:
                        line, self.ctl_buffer = self.ctl_buffer.split(b"\n", 1)
                        self.on_ctl(line.decode(errors="replace").rstrip("\r"))
                else:
                    self.qmp_buffer += data
                    while b"\n" in self.qmp_buffer:
                        line, self.qmp_buffer = self.qmp_buffer.split(b"\n", 1)
                        self.on_qmp(json.loads(line))
                if not data:
                    self.selector.unregister(key.fileobj)
        if not self.console_written():
            self.stop(process, "QEMU ended before the guest wrote to its console: "
                               f"{self.log('qemu.log').strip()}")
        if process.poll() is None:
            process.kill()
        process.wait()


def accelerators():
    """The accelerators to try, in order: (name, QEMU's options, start bound, why)."""
    tcg = ("TCG", ["-accel", "tcg", "-cpu", "max"], TCG_START_SECONDS)
    if os.environ.get("KR7_FTDI_FAKE_KVM_HANG") == "1":
        # QEMU started and its guest never run (-S): what a KVM that cannot run a guest looks
        # like from here.
        return [("KVM", ["-accel", "tcg", "-cpu", "max", "-S"], KVM_START_SECONDS,
                 "KR7_FTDI_FAKE_KVM_HANG=1 stands in for a /dev/kvm that cannot run a guest"),
                tcg + ("no guest ran under KVM",)]
    if os.access("/dev/kvm", os.R_OK | os.W_OK):
        return [("KVM", ["-accel", "kvm", "-cpu", "host"], KVM_START_SECONDS,
                 "/dev/kvm can be opened"), tcg + ("no guest ran under KVM",)]
    why = "/dev/kvm is not there" if not os.path.exists("/dev/kvm") else \
        "/dev/kvm cannot be opened"
    return [tcg + (why,)]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    qemu = shutil.which("qemu-system-x86_64")
    if not qemu:
        skip("qemu-system-x86_64 is not installed (scripts/install-deps.sh installs it)")
    for program in ("cli/kr7ctl", "sim/kr7sim", "app/kr7panel"):
        if not os.access(os.path.join(build, program), os.X_OK):
            sys.exit(f"{build}/{program} is not built")
    if re.search(r"\s", build + GUEST):
        sys.exit("the build and source folders must have no blanks in their paths")
    cache = guest_kernel()
    kernel = run("find", cache, "-name", "vmlinuz-*").stdout.split()[0]
    work = tempfile.mkdtemp(prefix="kr7ftdi-")
    try:
        initramfs(cache, os.path.join(work, "initramfs"))
        not_started = []
        for name, options, start_seconds, why in accelerators():
            guest = os.path.join(work, name.lower())
            qemu_command = [
                qemu, "-nodefaults", "-no-reboot", "-display", "none", "-machine", "q35",
                *options, "-smp", "2", "-m", "1024", "-kernel", kernel,
                "-initrd", os.path.join(work, "initramfs"),
                # earlyprintk: the setup code's first lines tell that the guest runs.
                "-append", "console=ttyS0 earlyprintk=serial,ttyS0 loglevel=4 panic=-1 "
                           f"kr7script={GUEST} kr7build={build}",
                "-serial", f"file:{guest}/console.log",
                "-virtfs", "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,"
                           "multidevs=remap",
                "-device", "qemu-xhci,id=xhci"]
            print(f"-- booting {os.path.basename(kernel)} under QEMU with {name} ({why})",
                  flush=True)
            started = time.monotonic()
            host = Host(guest)
            try:
                host.run(qemu_command, start_seconds)
                break
            except NotStarted as error:
                print(f"-- {name}: {error}", flush=True)
                not_started.append(f"{name}: {error}")
                # TCG runs wherever QEMU does: QEMU refusing the machine is this test's fault.
                if name == "TCG" and error.qemu_ended:
                    print("FAIL QEMU could not start the guest\nftdi: 0 passed, 1 failed")
                    sys.exit(1)
        else:
            skip("the guest runs under no accelerator here: " + "; ".join(not_started))
        print(f"-- the guest ran under {name} (its console {host.start_seconds:.1f} s after "
              f"the start); it ran {time.monotonic() - started:.0f} s", flush=True)
        if not host.done:
            host.failed += 1
            print("FAIL the guest did not finish; the end of its console and QEMU's log:")
        if not host.done or os.environ.get("KR7_FTDI_VERBOSE"):
            for log in ("console.log", "qemu.log"):
                print(host.log(log), flush=True)
        print(f"ftdi: {host.passed} passed, {host.failed} failed", flush=True)
        sys.exit(1 if host.failed or not host.passed else 0)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
