#!/usr/bin/env python3
"""Runs the shell blocks of README.md and HACKING.md on a fresh Debian.

Every fenced block that opens with exactly ```sh is pasted, as it stands,
into a new shell on a minimal Debian made with debootstrap, in a clone of
this repository, as root or as a normal user with sudo: the way a new user
meets the commands. The first command that fails stops its block and the
run. Other fences (```text, a bare ```, other languages) are never run.

The line right before a fence may be an HTML comment whose words steer the
block: `debian-13-only` or `debian-12-only` runs it on that release alone,
`not-in-docs-run` never runs it; `files-before:NAME` lists the files of the
user's home, root's home and /usr/local (less the clone) before the block
runs, each with its content's hash (a link with its target), and
`files-after:NAME` lists them again after its block and fails unless they
are the same as before: an install and its removal leave nothing behind,
take nothing away and leave every file they touched, such as a dotfile an
install line edits, as it was. Other words (names the CI script
looks for) change nothing here.

Run as root from the top of a clone:

    python3 tests/run_docs.py --suite trixie --user dev
    python3 tests/run_docs.py --suite bookworm --user root
    python3 tests/run_docs.py --suite trixie --user dev --clone "my dir/vostrel"
    python3 tests/run_docs.py --suite bookworm --user root --corpus ../shared/corpus
    python3 tests/run_docs.py --dry-run          # lists the blocks; no root

The blocks get CTEST_PARALLEL_LEVEL (--ctest-jobs; by default the host's
own setting, else as many as the CPUs this run may use), so that CTest runs
the tests as many at once as a user who sets it does; the commands are the
same with it unset, only slower.

Python 3.11 standard library only.
"""

import argparse
import collections
import dataclasses
import hashlib
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

TOP = Path(__file__).resolve().parent.parent
MIRROR = "http://deb.debian.org/debian"
SECURITY_MIRROR = "http://deb.debian.org/debian-security"
SUITE_VERSIONS = {"bookworm": 12, "trixie": 13}
# What Debian's /etc/profile sets; the login shell sets it again anyway.
ROOT_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
USER_PATH = "/usr/local/bin:/usr/bin:/bin:/usr/games"
TAIL_LINES = 80
# A cached debootstrap older than this is made again: the suites move on.
CACHE_MAX_AGE = 7 * 24 * 3600

FENCE = re.compile(r"^( *)(`{3,}|~{3,})(.*)$")
COMMENT = re.compile(r"^\s*<!--(.*?)-->\s*$")
RELEASE_ONLY = re.compile(r"^debian-(\d+)-only$")
FILE_LIST = re.compile(r"^files-(before|after):(\S+)$")
# Where an install puts files, for the lists of files-before and -after.
LISTED_TREES = ["/usr/local", "/root"]
SETS_VARIABLE = re.compile(r"^\s*\w+=\S*(;|$)")


class Failure(Exception):
    """A step or a block failed; the message says which and how."""


class DocError(Exception):
    """A document cannot be read into blocks."""


@dataclasses.dataclass
class Block:
    where: str  # file:line of the opening fence
    opening: str  # the fence as written, without its indentation
    words: list  # words of the HTML comment on the line before, if any
    text: str
    runnable: bool
    skip: str = ""  # why it is not run; empty when it runs

    def lines(self):
        return [line for line in self.text.splitlines() if line.strip()]

    def first_line(self):
        lines = self.lines()
        return lines[0].strip() if lines else "(empty block)"

    def file_lists(self, when):
        """The names of the file lists this block takes before or after."""
        return [m[2] for m in map(FILE_LIST.match, self.words) if m and m[1] == when]

    def summary(self):
        """The first line that does more than set a variable (most blocks
        start with the same `sudo=...` line), for the table."""
        for line in self.lines():
            if not SETS_VARIABLE.match(line):
                return line.strip()
        return self.first_line()


# ---------------------------------------------------------------- documents


def read_blocks(path, name):
    """Returns every fenced block of the Markdown file, runnable or not."""
    lines = path.read_text(encoding="utf-8").replace("\r\n", "\n").split("\n")
    blocks = []
    i = 0
    while i < len(lines):
        opening = FENCE.match(lines[i].rstrip())
        # A backtick fence's info string cannot hold a backtick: such a line
        # is inline code, not a fence.
        if not opening or (opening[2][0] == "`" and "`" in opening[3]):
            i += 1
            continue
        indent, fence, info = len(opening[1]), opening[2], opening[3]
        comment = COMMENT.match(lines[i - 1]) if i > 0 else None
        words = comment[1].replace(",", " ").split() if comment else []
        body = []
        j = i + 1
        while True:
            if j == len(lines):
                raise DocError(f"{name}:{i + 1}: this block is never closed")
            closing = FENCE.match(lines[j].rstrip())
            if (closing and closing[2][0] == fence[0]
                    and len(closing[2]) >= len(fence) and not closing[3].strip()):
                break
            # A fence inside a list item is indented; its lines carry the
            # same indentation, which is not part of the command.
            line = lines[j]
            body.append(line[min(indent, len(line) - len(line.lstrip(" "))):])
            j += 1
        blocks.append(Block(
            where=f"{name}:{i + 1}",
            opening=fence + info,
            words=words,
            text="\n".join(body) + "\n",
            runnable=fence == "```" and info == "sh",
        ))
        i = j + 1
    return blocks


def why_skipped(block, suite, only):
    """Says why the block is not run on this suite; empty when it runs."""
    if not block.runnable:
        kind = "a bare ```" if block.opening == "```" else block.opening
        marked = f" (marked {' '.join(block.words)})" if block.words else ""
        return f"not a ```sh fence: {kind}{marked}"
    if "not-in-docs-run" in block.words:
        return "marked not-in-docs-run"
    releases = {int(m[1]) for m in map(RELEASE_ONLY.match, block.words) if m}
    if releases and SUITE_VERSIONS[suite] not in releases:
        names = ", ".join(f"debian-{r}-only" for r in sorted(releases))
        return f"marked {names}"
    if only and not re.search(only, block.text, re.MULTILINE):
        return "does not match --only"
    return ""


def shown_name(path):
    try:
        return str(path.resolve().relative_to(TOP))
    except ValueError:
        return str(path)


def load_blocks(args):
    if args.docs:
        paths, required = [Path(d) for d in args.docs], True
    else:
        paths, required = [TOP / "README.md", TOP / "HACKING.md"], False
    blocks = []
    for path in paths:
        if not path.is_file():
            if required:
                raise DocError(f"{path}: no such file")
            print(f"{shown_name(path)}: not there, nothing to run from it")
            continue
        blocks += read_blocks(path, shown_name(path))
    check_file_lists(blocks)
    for block in blocks:
        block.skip = why_skipped(block, args.suite, args.only)
    return blocks


def check_file_lists(blocks):
    """Each file list is taken once before a block and compared once after
    the same or a later one."""
    seen = {}
    for index, block in enumerate(blocks):
        for when in ("before", "after"):
            for name in block.file_lists(when):
                if not block.runnable:
                    raise DocError(f"{block.where}: files-{when}:{name} on a block that "
                                   f"is not run")
                if (name, when) in seen:
                    raise DocError(f"{block.where}: files-{when}:{name} is there already, "
                                   f"at {blocks[seen[name, when]].where}")
                seen[name, when] = index
    for name, when in seen:
        other = "after" if when == "before" else "before"
        if (name, other) not in seen:
            where = blocks[seen[name, when]].where
            raise DocError(f"{where}: files-{when}:{name} has no files-{other}:{name}")
        if when == "after" and seen[name, "after"] < seen[name, "before"]:
            where = blocks[seen[name, when]].where
            raise DocError(f"{where}: files-after:{name} comes before its files-before")


# ---------------------------------------------------------------- processes


class Console:
    """Writes to the terminal and to the run's log at once."""

    def __init__(self):
        self.log = None
        self.lock = threading.Lock()

    def open_log(self, path):
        self.log = open(path, "wb")

    def write(self, data):
        with self.lock:
            sys.stdout.buffer.write(data)
            sys.stdout.buffer.flush()
            if self.log:
                self.log.write(data)
                self.log.flush()

    def say(self, text=""):
        self.write((text + "\n").encode())


console = Console()


def say(text=""):
    console.say(text)


def copy_output(pipe, tail):
    """Copies a child's output to the console and keeps its last lines."""
    pending = b""
    while True:
        data = os.read(pipe.fileno(), 65536)
        if not data:
            break
        console.write(data)
        lines = (pending + data).split(b"\n")
        pending = lines.pop()
        tail.extend(line.decode(errors="replace") for line in lines)
    if pending:
        tail.append(pending.decode(errors="replace"))


def group_alive(proc):
    proc.poll()  # a leader that has ended stays in the group until reaped
    try:
        os.killpg(proc.pid, 0)
        return True
    except ProcessLookupError:
        return False


def stop_group(proc):
    """Ends the child and whatever it started in its process group.

    A second Ctrl-C waits until this is done: a debootstrap left running
    would go on writing into the root while it is removed.
    """
    held = {signal.SIGINT, signal.SIGTERM, signal.SIGHUP}
    old_mask = signal.pthread_sigmask(signal.SIG_BLOCK, held)
    try:
        for sig in (signal.SIGTERM, signal.SIGKILL):
            if not group_alive(proc):
                break
            try:
                os.killpg(proc.pid, sig)
            except ProcessLookupError:
                break
            deadline = time.monotonic() + 10
            while group_alive(proc) and time.monotonic() < deadline:
                time.sleep(0.1)
        proc.wait()
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, old_mask)


def stream(argv, timeout=None, **popen):
    """Runs argv, its output shown and logged as it comes.

    Returns the exit status (or "timeout") and the last lines of output. The
    child gets a session of its own, so that a timeout or Ctrl-C can end
    all it started, and no terminal: its input is /dev/null.
    """
    tail = collections.deque(maxlen=TAIL_LINES)
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, start_new_session=True, **popen)
    reader = threading.Thread(target=copy_output, args=(proc.stdout, tail), daemon=True)
    reader.start()
    try:
        proc.wait(timeout=timeout)
        status = proc.returncode
    except subprocess.TimeoutExpired:
        stop_group(proc)
        status = "timeout"
    except BaseException:
        stop_group(proc)
        raise
    # A daemon the child started may hold the pipe open long after; its
    # later output still reaches the console, but nothing waits for it.
    reader.join(timeout=5)
    if reader.is_alive():
        say("(a process it started still holds its output open)")
    return status, list(tail)


def quiet(argv, **kwargs):
    """Runs a host command of the run's own machinery, output kept.

    In a session of its own, so that a Ctrl-C at the terminal, which goes
    to the whole foreground group, cannot cut an unmount or a removal short.
    """
    return subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, start_new_session=True, **kwargs)


def run(argv, **kwargs):
    """Runs a host command of the run's own machinery, quietly unless it fails."""
    result = quiet(argv, **kwargs)
    if result.returncode != 0:
        raise Failure(f"{' '.join(map(str, argv))} failed ({result.returncode}):\n"
                      f"{result.stdout}{result.stderr}")
    return result.stdout


def describe(status):
    if status == "timeout":
        return "timed out"
    if status < 0:
        return f"killed by {signal.Signals(-status).name}"
    return f"status {status}"


# ---------------------------------------------------------------- the root


def unescape_mount_point(text):
    return re.sub(r"\\([0-7]{3})", lambda m: chr(int(m[1], 8)), text)


def mounts_under(root):
    """Mount points at or below root, in the order they were made."""
    points = []
    with open("/proc/self/mountinfo") as mountinfo:
        for line in mountinfo:
            point = unescape_mount_point(line.split()[4])
            if point == root or point.startswith(root + "/"):
                points.append(point)
    return points


def processes_in(root):
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            where = os.readlink(f"/proc/{entry}/root")
        except OSError:
            continue
        if where == root or where.startswith(root + "/"):
            pids.append(int(entry))
    return pids


def stop_processes_in(root):
    """Ends what a block left running in the root (a daemon, a wineserver):
    it would keep the mounts busy."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        pids = processes_in(root)
        if not pids:
            return
        say(f"ending processes left in the root: {' '.join(map(str, pids))}")
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        for _ in range(50):
            if not processes_in(root):
                return
            time.sleep(0.1)


def unmount_all_under(root):
    """Unmounts everything below root, lazily where a plain unmount fails.
    Returns the mount points that are still there."""
    for _ in range(3):
        points = mounts_under(root)
        if not points:
            return []
        for point in reversed(points):
            if quiet(["umount", point]).returncode != 0:
                say(f"umount {point} failed; unmounting it lazily")
                quiet(["umount", "--lazy", point])
    return mounts_under(root)


def read_ids(root, user):
    """The user's uid, gid and groups, from the root's own account files."""
    uid = gid = None
    for line in (root / "etc/passwd").read_text().splitlines():
        fields = line.split(":")
        if fields[0] == user:
            uid, gid = int(fields[2]), int(fields[3])
    if uid is None:
        raise Failure(f"no user {user} in the root")
    groups = [gid]
    for line in (root / "etc/group").read_text().splitlines():
        fields = line.split(":")
        if user in fields[3].split(",") and int(fields[2]) not in groups:
            groups.append(int(fields[2]))
    return uid, gid, groups


class DocsRun:
    def __init__(self, args, blocks):
        self.args = args
        self.blocks = blocks
        default_work = TOP / "build" / "docs-run" / f"{args.suite}-{args.user}"
        self.work = Path(args.work or default_work).resolve()
        self.root = self.work / "root"
        self.cache = TOP / "build" / "docs-run" / f"debootstrap-{args.suite}-minbase.tar"
        self.user = args.user
        self.home = "/root" if self.user == "root" else f"/home/{self.user}"
        # A path with a blank (or another character a shell treats apart)
        # is where commands that forget their quotes fail.
        self.clone = os.path.normpath(os.path.join(self.home, args.clone))
        self.file_lists = {}  # name: the list files-before took
        # What a login gives on Debian: 022 for root, 002 for a user with a
        # group of its own (pam_umask with USERGROUPS_ENAB).
        self.umask = 0o022 if self.user == "root" else 0o002
        self.rows = []  # (seconds or None, status, what) for the table
        self.chroot = shutil.which("chroot") or "/usr/sbin/chroot"

    # The parts of the run, in order.

    def main(self):
        self.work.mkdir(parents=True, exist_ok=True)
        console.open_log(self.work / "run.log")
        say(f"docs run: Debian {self.args.suite}, as {self.user}, in {self.root}")
        for block in self.blocks:
            if block.runnable:
                state = f"skipped: {block.skip}" if block.skip else "runs"
                say(f"  {block.where}  {state}  {block.summary()}")
        others = sum(1 for b in self.blocks if not b.runnable)
        say(f"  ({others} other fenced blocks are text, not run)")
        interrupted = failed = False
        try:
            self.clear_root()
            self.step(f"debootstrap {self.args.suite} (minbase)", self.bootstrap)
            self.step("mount /proc, /sys, /dev, /dev/pts, /dev/shm", self.mount)
            self.step(f"set up the system and {self.user}", self.set_up)
            self.step(f"clone HEAD into {self.clone}", self.make_clone)
            if self.args.corpus and not os.path.isdir(self.args.corpus):
                say(f"\nno {self.args.corpus} here: nothing beside the clone, and the "
                    f"tests that use the corpus skip themselves")
            elif self.args.corpus:
                self.step(f"mount {self.args.corpus} read-only beside the clone",
                          self.mount_corpus)
            self.run_blocks()
            if self.user != "root":
                self.step(f"nothing in {self.clone} left to another owner", self.check_owners)
        except Failure as error:
            failed = True
            say(f"\nFAILED: {error}")
        except KeyboardInterrupt:
            interrupted = True
            say("\ninterrupted")
        finally:
            self.clean_up()
            self.print_table()
        if interrupted:
            return 130
        return 1 if failed else 0

    def step(self, what, action):
        say(f"\n==> {what}")
        start = time.monotonic()
        try:
            action()
        except Failure:
            self.rows.append((time.monotonic() - start, "FAILED", what))
            raise
        except KeyboardInterrupt:
            self.rows.append((time.monotonic() - start, "interrupted", what))
            raise
        self.rows.append((time.monotonic() - start, "ok", what))

    def clear_root(self):
        """A root left by an earlier run that was killed outright goes first."""
        root = str(self.root)
        stop_processes_in(root)
        if unmount_all_under(root):
            raise Failure(f"cannot unmount what is mounted under {root}")
        if self.root.exists():
            say(f"removing the root of an earlier run: {root}")
            run(["rm", "-rf", "--one-file-system", root])

    def bootstrap(self):
        fresh_cache = (self.cache.is_file() and not self.args.fresh
                       and time.time() - self.cache.stat().st_mtime < CACHE_MAX_AGE)
        if fresh_cache:
            age = (time.time() - self.cache.stat().st_mtime) / 3600
            say(f"from {self.cache} ({age:.1f} h old; --fresh bootstraps again)")
            self.root.mkdir()
            run(["tar", "-C", str(self.root), "--numeric-owner", "--xattrs",
                 "--xattrs-include=*", "-xpf", str(self.cache)])
            return
        # debootstrap stops when the root's path holds a blank ("Failure
        # trying to run: chroot ... /bin/true", Debian 12's 1.0.128): it is
        # given a link to the root from a folder of its own that has none.
        target, link_folder = str(self.root), None
        if re.search(r"\s", target):
            link_folder = tempfile.mkdtemp(prefix="run-docs-")
            target = os.path.join(link_folder, "root")
            self.root.mkdir()
            os.symlink(self.root, target)
        try:
            status, _ = stream(["debootstrap", "--variant=minbase", self.args.suite,
                                target, MIRROR])
        finally:
            if link_folder:
                shutil.rmtree(link_folder)
        if status != 0:
            raise Failure(f"debootstrap: {describe(status)}")
        # The pristine system, before anything of this run is in it.
        partial = self.cache.with_suffix(".partial")
        partial.parent.mkdir(parents=True, exist_ok=True)
        run(["tar", "-C", str(self.root), "--numeric-owner", "--xattrs",
             "--xattrs-include=*", "-cf", str(partial), "."])
        partial.rename(self.cache)
        say(f"kept as {self.cache} for the next runs")

    def mount(self):
        root = self.root
        mounts = [
            ["mount", "-t", "proc", "proc", root / "proc"],
            ["mount", "-t", "sysfs", "sysfs", root / "sys"],
            ["mount", "--bind", "/dev", root / "dev"],
            # Where the host's mounts are shared (systemd), the mounts below
            # would otherwise show up in the host's /dev as well.
            ["mount", "--make-slave", root / "dev"],
            ["mount", "--bind", "/dev/pts", root / "dev/pts"],
            ["mount", "-t", "tmpfs", "-o", "mode=1777,nosuid,nodev", "tmpfs",
             root / "dev/shm"],
        ]
        for argv in mounts:
            run(argv)
        resolv = root / "etc/resolv.conf"
        if resolv.is_symlink():
            resolv.unlink()
        shutil.copyfile("/etc/resolv.conf", resolv)

    def as_root(self, script):
        """Runs a setup script in the root, as root, output shown."""
        env = {"HOME": "/root", "PATH": ROOT_PATH, "LANG": "C.UTF-8",
               "DEBIAN_FRONTEND": "noninteractive"}
        argv = [self.chroot, str(self.root), "/bin/bash", "-e", "-c", script]
        say(f"+ {script.strip()}")
        status, _ = stream(argv, env=env, umask=0o022)
        if status != 0:
            raise Failure(f"setup in the root: {describe(status)}")

    def set_up(self):
        root = self.root
        # An installed Debian has these; debootstrap leaves them out.
        (root / "etc/hosts").write_text(
            "127.0.0.1\tlocalhost\n"
            f"127.0.1.1\t{socket.gethostname()}\n"
            "::1\tlocalhost ip6-localhost ip6-loopback\n")
        suite = self.args.suite
        (root / "etc/apt/sources.list").write_text(
            f"deb {MIRROR} {suite} main\n"
            f"deb {MIRROR} {suite}-updates main\n"
            f"deb {SECURITY_MIRROR} {suite}-security main\n")
        # A service that a package starts in a chroot would run on the host
        # and keep the mounts busy; Debian's container images refuse the
        # same way.
        policy = root / "usr/sbin/policy-rc.d"
        policy.write_text("#!/bin/sh\nexit 101\n")
        policy.chmod(0o755)
        if self.user != "root":
            self.as_root("apt-get update -q && apt-get install -q -y "
                         "--no-install-recommends sudo")
            self.as_root(f"useradd --create-home --shell /bin/bash --user-group {self.user}")
            # No dot in the name: sudo skips files in sudoers.d that have one.
            sudoers = root / "etc/sudoers.d/docs-run"
            sudoers.write_text(f"{self.user} ALL=(ALL:ALL) NOPASSWD: ALL\n")
            sudoers.chmod(0o440)
            self.as_root("visudo -c -q -f /etc/sudoers.d/docs-run")
        # The package lists go again, so that a block which forgets
        # `apt-get update` fails here as it does on a fresh image.
        self.as_root("apt-get clean && rm -rf /var/lib/apt/lists/*")

    def make_clone(self):
        head = run(["git", "-C", str(TOP), "rev-parse", "HEAD"]).strip()
        if (not self.args.with_changes and
                run(["git", "-C", str(TOP), "status", "--porcelain", "--untracked-files=no"])):
            say("note: the clone gets HEAD; changes not committed are not in it, "
                "while the blocks come from the files as they are now "
                "(--with-changes puts them in)")
        target = self.root / self.clone.lstrip("/")
        uid, gid, _ = read_ids(self.root, self.user)
        # The folders above the clone, as the user would make them in the
        # home; elsewhere they are root's, open to all.
        missing = []
        folder = target.parent
        while not folder.exists():
            missing.append(folder)
            folder = folder.parent
        home = self.root / self.home.lstrip("/")
        for folder in reversed(missing):
            ours = folder.is_relative_to(home)
            folder.mkdir(mode=(0o777 & ~self.umask) if ours else 0o755)
            if ours:
                os.chown(folder, uid, gid)
        # --no-local copies the objects: hard links to the host's, chowned
        # below, would change the owner of the host clone's files. The
        # user's umask, so that the files have the modes a clone of theirs
        # would have.
        run(["git", "-c", f"safe.directory={TOP}", "clone", "--quiet", "--no-local",
             str(TOP), str(target)], umask=self.umask)
        cloned = run(["git", "-C", str(target), "rev-parse", "HEAD"]).strip()
        if cloned != head:
            run(["git", "-C", str(target), "checkout", "--quiet", "--detach", head])
        if self.args.with_changes:
            self.copy_changes(target)
        for folder, dirs, files in os.walk(target):
            os.chown(folder, uid, gid, follow_symlinks=False)
            for name in dirs + files:
                os.chown(os.path.join(folder, name), uid, gid, follow_symlinks=False)
        say(f"{head[:12]} in {self.clone}, owned by {self.user} ({uid}:{gid})")

    def mount_corpus(self):
        """The tests take more scripts from ../shared/corpus beside the clone
        where it exists, as beside a developer's clone. It is mounted
        read-only: nothing in the root may change it, and clean_up unmounts
        it before the root is removed."""
        clone = self.root / self.clone.lstrip("/")
        target = clone.parent / "shared" / "corpus"
        uid, gid, _ = read_ids(self.root, self.user)
        home = self.root / self.home.lstrip("/")
        for folder in (target.parent, target):
            if not folder.exists():
                folder.mkdir(mode=0o755)
                if folder.is_relative_to(home):
                    os.chown(folder, uid, gid)
        run(["mount", "--bind", os.path.abspath(self.args.corpus), target])
        run(["mount", "-o", "remount,bind,ro", target])
        say(f"{self.args.corpus} at {target.relative_to(self.root)}, read-only")

    def check_owners(self):
        """A command the docs give with sudo must not leave files in the
        user's clone that the user can no longer change or remove."""
        uid, _, _ = read_ids(self.root, self.user)
        target = self.root / self.clone.lstrip("/")
        foreign = []
        for folder, dirs, files in os.walk(target):
            for name in [""] + dirs + files:
                path = os.path.join(folder, name)
                if os.lstat(path).st_uid != uid:
                    foreign.append(os.path.relpath(path, target))
        if foreign:
            for path in foreign[:20]:
                say(f"  not {self.user}'s: {path}")
            raise Failure(f"{len(foreign)} files in {self.clone} are not {self.user}'s")
        say(f"every file in {self.clone} is {self.user}'s")

    def copy_changes(self, target):
        """Puts the working tree's files, committed or not, over the clone,
        for trying documents whose commands need changes not committed yet."""
        listed = run(["git", "-C", str(TOP), "ls-files", "-z", "--cached", "--others",
                      "--exclude-standard"])
        # Made under the user's umask, as the clone itself.
        old_umask = os.umask(self.umask)
        try:
            for name in filter(None, listed.split("\0")):
                source, dest = TOP / name, target / name
                if dest.is_symlink() or dest.is_file():
                    dest.unlink()
                if not (source.is_symlink() or source.is_file()):
                    continue  # deleted in the working tree
                dest.parent.mkdir(parents=True, exist_ok=True)
                if source.is_symlink():
                    dest.symlink_to(os.readlink(source))
                else:
                    shutil.copyfile(source, dest)
                    if os.stat(source).st_mode & 0o100:
                        dest.chmod(0o777 & ~self.umask)
        finally:
            os.umask(old_umask)
        say("with the working tree's changes (--with-changes)")

    def block_command(self, block):
        uid, gid, groups = read_ids(self.root, self.user)
        env = {
            "HOME": self.home,
            "USER": self.user,
            "LOGNAME": self.user,
            "PATH": ROOT_PATH if self.user == "root" else USER_PATH,
            "LANG": "C.UTF-8",
            "TERM": "dumb",
            # CTest runs one test at a time unless this says otherwise, and
            # the suite is made to run many at once (each test in a folder of
            # its own), as a user who sets it in their profile runs it.
            "CTEST_PARALLEL_LEVEL": self.args.ctest_jobs,
        }
        # A login shell, as a new terminal or ssh session gives: it reads
        # /etc/profile and ~/.profile, so PATH is Debian's for this user,
        # with ~/.local/bin once it exists. -e is set after the profile, which
        # a user's shell does not read under -e either.
        # Numbers, not names: chroot may look names up on the host. --user
        # is the unambiguous short form of chroot's user-and-group option.
        argv = [self.chroot, f"--user={uid}:{gid}",
                f"--groups={','.join(map(str, groups))}", str(self.root),
                "/usr/bin/env", f"--chdir={self.clone}",
                "/bin/bash", "--login", "-c", "set -e\n" + block.text]
        return argv, env

    def run_blocks(self):
        say(f"\nblocks run as {self.user} with umask {self.umask:04o}, in {self.clone}, "
            f"by bash --login with -e, input /dev/null, "
            f"timeout {self.args.timeout:g} min each")
        pending = [b for b in self.blocks if b.runnable]
        for index, block in enumerate(pending):
            label = f"{block.where}  {block.summary()}"
            if block.skip:
                say(f"\n--- [{block.where}] skipped ({block.skip}): {block.summary()}")
                self.rows.append((None, "skipped", label))
                continue
            say(f"\n==> [{block.where}] {block.first_line()}")
            for line in block.lines()[1:]:
                say(f"    {line}")
            for name in block.file_lists("before"):
                self.file_lists[name] = self.list_files()
                say(f"files-before:{name}: {len(self.file_lists[name])} entries listed")
            argv, env = self.block_command(block)
            start = time.monotonic()
            try:
                status, tail = stream(argv, timeout=self.args.timeout * 60, env=env,
                                      umask=self.umask)
            except KeyboardInterrupt:
                self.rows.append((time.monotonic() - start, "interrupted", label))
                self.not_run(pending[index + 1:])
                raise
            seconds = time.monotonic() - start
            if status == 0:
                say(f"<== [{block.where}] ok, {seconds:.1f} s")
                self.rows.append((seconds, "ok", label))
                for name in block.file_lists("after"):
                    self.compare_files(name, block, pending[index + 1:])
                continue
            self.rows.append((seconds, f"FAILED ({describe(status)})", label))
            self.not_run(pending[index + 1:])
            self.report(block, status, seconds, tail)
            raise Failure(f"[{block.where}] {describe(status)}")

    def list_files(self):
        """Every entry under the listed trees and the user's home, but the
        clone, with its type, mode and owner, and a file's content by its
        hash or a link's target: what an install may add or change."""
        entries = {}
        clone = self.root / self.clone.lstrip("/")
        trees = dict.fromkeys(LISTED_TREES + [self.home])
        for tree in trees:
            top = self.root / tree.lstrip("/")
            for folder, dirs, files in os.walk(top):
                dirs[:] = [d for d in dirs if Path(folder, d) != clone]
                for name in [""] + dirs + files:
                    path = Path(folder, name)
                    info = os.lstat(path)
                    shown = "/" + str(path.relative_to(self.root))
                    entries[shown.rstrip("/") or "/"] = (
                        f"{stat_type(info.st_mode)} {info.st_mode & 0o7777:04o} "
                        f"{info.st_uid}:{info.st_gid}{content_of(path, info.st_mode)}")
        return entries

    def compare_files(self, name, block, later):
        """Fails unless the files are as files-before:NAME listed them."""
        before = self.file_lists.get(name)
        if before is None:
            say(f"files-after:{name}: not compared, its files-before block did not run")
            return
        after = self.list_files()
        changes = []
        for path in sorted(set(before) | set(after)):
            if path not in before:
                changes.append(f"  left behind: {path} ({after[path]})")
            elif path not in after:
                changes.append(f"  taken away:  {path} ({before[path]})")
            elif before[path] != after[path]:
                changes.append(f"  changed:     {path} ({before[path]} -> {after[path]})")
        if not changes:
            say(f"files-after:{name}: the same {len(after)} entries as before")
            return
        say(f"files-after:{name}: {len(changes)} entries differ from files-before:{name}:")
        for line in changes:
            say(line)
        self.rows.append((None, f"FAILED (files-{name})", f"{block.where}  file lists"))
        self.not_run(later)
        raise Failure(f"[{block.where}] the files differ from files-before:{name}")

    def not_run(self, blocks):
        for block in blocks:
            if not block.skip:
                self.rows.append((None, "not run", f"{block.where}  {block.summary()}"))

    def report(self, block, status, seconds, tail):
        rule = "-" * 72
        say(f"\n{rule}\nthe block at {block.where} failed: {describe(status)} "
            f"after {seconds:.1f} s")
        say(f"{rule}\nthe block, as run (bash --login, -e):")
        say(block.text.rstrip("\n"))
        say(f"{rule}\nits last {len(tail)} lines of output:")
        for line in tail:
            say(line)
        say(rule)

    def clean_up(self):
        # Nothing may stop the unmounting half way: a second Ctrl-C only says so.
        def wait_for_it(signum, frame):
            say("cleaning up; please wait")

        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(sig, wait_for_it)
        root = str(self.root)
        stop_processes_in(root)
        left = unmount_all_under(root)
        if left:
            say(f"STILL MOUNTED, the root is kept: {' '.join(left)}")
        elif self.args.keep:
            say(f"\nthe root is kept: {root}")
        elif self.root.exists():
            # --one-file-system: should a mount have come back, rm stops at it.
            removal = quiet(["rm", "-rf", "--one-file-system", root])
            if removal.returncode != 0:
                say(f"could not remove the root: {removal.stderr.strip()}")
        say(f"log: {self.work / 'run.log'}")

    def print_table(self):
        say(f"\n{'seconds':>8}  {'status':<24} what")
        total = 0.0
        for seconds, status, what in self.rows:
            shown = "-" if seconds is None else f"{seconds:.1f}"
            total += seconds or 0.0
            if len(what) > 90:
                what = what[:87] + "..."
            say(f"{shown:>8}  {status:<24} {what}")
        say(f"{total:8.1f}  total")


# ---------------------------------------------------------------- main


def content_of(path, mode):
    """What a file holds, as a hash, or where a link points; nothing for
    other entries."""
    if stat.S_ISLNK(mode):
        return f" -> {os.readlink(path)}"
    if not stat.S_ISREG(mode):
        return ""
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            digest.update(chunk)
    return f" sha256 {digest.hexdigest()[:16]}"


def stat_type(mode):
    if stat.S_ISDIR(mode):
        return "folder"
    if stat.S_ISLNK(mode):
        return "link"
    return "file" if stat.S_ISREG(mode) else "other"


def raise_interrupt(signum, frame):
    raise KeyboardInterrupt


def parse_args():
    parser = argparse.ArgumentParser(
        description="Run the ```sh blocks of README.md and HACKING.md on a fresh "
                    "Debian made with debootstrap.")
    parser.add_argument("--suite", choices=sorted(SUITE_VERSIONS), default="trixie",
                        help="Debian release to bootstrap (default: trixie)")
    parser.add_argument("--user", default="root",
                        help="root, or a normal user to create with password-less "
                             "sudo (default: root)")
    parser.add_argument("--work", metavar="DIR",
                        help="work folder (default: build/docs-run/SUITE-USER)")
    parser.add_argument("--clone", metavar="DIR", default="vostrel",
                        help="the clone's folder in the root: absolute, or under the "
                             "user's home (default: vostrel); may hold blanks")
    parser.add_argument("--keep", action="store_true",
                        help="keep the root afterwards (it is unmounted all the same)")
    parser.add_argument("--only", metavar="PATTERN",
                        help="run only the blocks whose text matches this regex")
    parser.add_argument("--dry-run", action="store_true",
                        help="list the blocks and what would run; make nothing")
    parser.add_argument("--docs", metavar="FILE", action="append",
                        help="read this Markdown file instead of README.md and "
                             "HACKING.md (repeatable)")
    parser.add_argument("--timeout", type=float, default=40, metavar="MINUTES",
                        help="time allowed to each block (default: 40)")
    parser.add_argument("--with-changes", action="store_true",
                        help="put the working tree's files, committed or not, over the "
                             "clone (for trying; CI runs HEAD as it is)")
    parser.add_argument("--fresh", action="store_true",
                        help="bootstrap again even when a cached root is there")
    parser.add_argument("--ctest-jobs", metavar="N",
                        default=os.environ.get("CTEST_PARALLEL_LEVEL")
                        or str(len(os.sched_getaffinity(0))),
                        help="CTEST_PARALLEL_LEVEL for the blocks, the tests CTest runs "
                             "at once (default: CTEST_PARALLEL_LEVEL here, else the "
                             "number of CPUs this run may use)")
    parser.add_argument("--corpus", metavar="DIR",
                        help="mount this folder read-only as ../shared/corpus beside "
                             "the clone, where the tests look for more scripts, when it "
                             "exists (default: nothing beside the clone)")
    args = parser.parse_args()
    if not re.fullmatch(r"[1-9][0-9]*", args.ctest_jobs):
        parser.error(f"--ctest-jobs: not a number of tests: {args.ctest_jobs!r}")
    if not re.fullmatch(r"[a-z_][a-z0-9_-]*", args.user):
        parser.error(f"not a user name Debian accepts: {args.user}")
    clone = os.path.normpath(os.path.join("/home/user", args.clone))
    if (not args.clone.strip() or "\0" in args.clone or ".." in Path(args.clone).parts
            or clone in ("/", "/home", "/home/user")):
        parser.error(f"--clone: not a folder for the clone: {args.clone!r}")
    if args.only:
        try:
            re.compile(args.only)
        except re.error as error:
            parser.error(f"--only: {error}")
    return args


def dry_run(blocks, suite, user):
    print(f"blocks for Debian {suite}, as {user}:")
    for block in blocks:
        if not block.skip:
            print(f"  {block.where}  run: {block.summary()}")
        elif block.runnable:
            print(f"  {block.where}  skipped, {block.skip}: {block.summary()}")
        else:
            print(f"  {block.where}  not run, {block.skip}")
    count = sum(1 for b in blocks if not b.skip)
    print(f"{count} of {len(blocks)} fenced blocks would run")


def main():
    args = parse_args()
    try:
        blocks = load_blocks(args)
    except (DocError, OSError, UnicodeDecodeError) as error:
        print(f"run_docs: {error}", file=sys.stderr)
        return 2
    if args.dry_run:
        dry_run(blocks, args.suite, args.user)
        return 0
    if os.geteuid() != 0:
        print("run_docs: must run as root (debootstrap, mount, chroot); "
              "--dry-run works without", file=sys.stderr)
        return 2
    for tool in ("debootstrap", "git", "chroot", "mount", "tar"):
        if not shutil.which(tool):
            print(f"run_docs: {tool} is not installed on the host", file=sys.stderr)
            return 2
    # A CI job is cancelled with SIGTERM (or SIGINT, which a shell may have
    # set to be ignored in a background job): each cleans up like Ctrl-C.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, raise_interrupt)
    return DocsRun(args, blocks).main()


if __name__ == "__main__":
    sys.exit(main())
