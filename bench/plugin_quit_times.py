#!/usr/bin/env python3
"""How soon a host's hidden run is gone once the host ends it, or once it ends itself.

  dbus-run-session -- bench/plugin_quit_times.py PROGRAM PHOTO PRESET_NAME PRESET_ID MODE [SECONDS [RUNS]]

MODE is one of
  kill    SIGKILL once a decoder helper reads the photograph and has worked SECONDS
          (default 1) of processor time; prints when the last helper is gone (every
          helper of the program, found by the "--parent=PID" it is started with, also
          one started after the helpers were looked at); with RUNS, that many runs and
          a summary line
  term    SIGTERM at the same moment; prints when the program exits and when the host was told
  term-at SIGTERM SECONDS after the start (a render under way, for a large photo)
  ok      no signal; prints the time from "app_termination_ok" to the program's exit

The photograph is usually a 24 MP DNG from write_bench_images (dng PATH 6000 4000). The
preset identifiers are in the list the program writes with -VXExportPresetsPath. The
notifications are read with dbus-monitor on the session bus the run is given.
"""
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def stat_fields(pid):
    with open("/proc/%d/stat" % pid) as f:
        text = f.read()
    return text[text.rfind(")") + 2:].split()


def children(pid):
    found = []
    for entry in glob.glob("/proc/[0-9]*"):
        try:
            if int(stat_fields(int(entry[6:]))[1]) == pid:
                found.append(int(entry[6:]))
        except (OSError, ValueError, IndexError):
            pass
    return found


def processor_seconds(pid):
    try:
        f = stat_fields(pid)
        return (int(f[11]) + int(f[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError):
        return 0.0


def decoding(pid, worked):
    """Whether a helper reads a camera RAW file (the program hands it a copy) and has worked that long."""
    try:
        reads = any(os.readlink(fd).endswith(".dng") for fd in glob.glob("/proc/%d/fd/*" % pid))
    except OSError:
        return False
    return reads and processor_seconds(pid) >= worked


def helpers_of(program):
    """Every live helper started by the program, whoever its parent is by now."""
    mark = ("--parent=%d" % program).encode()
    found = []
    for entry in glob.glob("/proc/[0-9]*"):
        try:
            with open(entry + "/cmdline", "rb") as f:
                if mark in f.read().split(b"\0") and not gone(int(entry[6:])):
                    found.append(int(entry[6:]))
        except (OSError, ValueError):
            pass
    return found


def gone(pid):
    try:
        return stat_fields(pid)[0] == "Z"
    except OSError:
        return True


def main():
    if len(sys.argv) < 6 or sys.argv[5] not in ("kill", "term", "term-at", "ok"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    program, photo, preset_name, preset_id, mode = sys.argv[1:6]
    seconds = float(sys.argv[6]) if len(sys.argv) > 6 else (1.0 if mode != "term-at" else 7.0)
    runs = int(sys.argv[7]) if len(sys.argv) > 7 and mode == "kill" else 1
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("run under dbus-run-session", file=sys.stderr)
        return 2
    ends = [one_run(program, photo, preset_name, preset_id, mode, seconds) for _ in range(runs)]
    ends = sorted(e for e in ends if e is not None)
    if runs > 1 and ends:
        print("helpers gone after the SIGKILL, %d runs: min %.3f s, median %.3f s, max %.3f s" %
              (len(ends), ends[0], ends[len(ends) // 2], ends[-1]))
    return 0


def one_run(program, photo, preset_name, preset_id, mode, seconds):
    scratch = tempfile.mkdtemp(prefix="quenara-quit-")
    result = os.path.join(scratch, "result.tif")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=scratch)
    monitor = subprocess.Popen(["dbus-monitor", "--session", "interface='com.quenara.Plugin'"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    time.sleep(0.5)
    started = time.time()
    run = subprocess.Popen([program, "-VXPluginMode", "-VXImagePath", photo, "-VXSavePath", result,
                            "-VXHideWindow", "YES", "-VXProcessAutomatically", "YES", "-VXPresetName",
                            preset_name, "-VXPresetID", preset_id], env=env, stderr=subprocess.DEVNULL)
    sent, helpers = None, []
    while run.poll() is None:
        if mode != "ok" and sent is None:
            helpers = children(run.pid)
            due = (time.time() - started >= seconds) if mode == "term-at" else any(
                decoding(h, seconds) for h in helpers)
            if due:
                os.kill(run.pid, signal.SIGKILL if mode == "kill" else signal.SIGTERM)
                sent = time.time()
        time.sleep(0.002)
    ended = time.time()
    print("exit status %d, %.2f s after the start" % (run.returncode, ended - started))
    if sent:
        print("signal %.2f s after the start, exit %.3f s after it" % (sent - started, ended - sent))
    helpers_end = None
    if mode == "kill" and sent:
        seen = set(helpers)
        while True:
            left = [h for h in helpers if not gone(h)] + helpers_of(run.pid)
            seen.update(left)
            if not left:
                break
            time.sleep(0.002)
        helpers_end = time.time() - sent
        print("the %d helpers gone %.3f s after the SIGKILL" % (len(seen), helpers_end))
    time.sleep(1.0)
    monitor.terminate()
    for m in re.finditer(r"signal time=([0-9.]+) .*member=(app_termination_\w+)", monitor.communicate()[0]):
        print("%s %.3f s before the exit" % (m.group(2), ended - float(m.group(1))))
    print("result written:", os.path.exists(result))
    shutil.rmtree(scratch, ignore_errors=True)
    return helpers_end


if __name__ == "__main__":
    sys.exit(main())
