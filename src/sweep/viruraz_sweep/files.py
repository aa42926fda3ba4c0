"""The study folder's files, read and written with care: a file is read only when it is a
regular file of bounded size (never a link planted in the folder, a FIFO or a device), and
written whole or not at all, leaving no temporary file behind."""

import errno
import json
import os
import stat

from .values import StudyError

# No file the tool reads is larger: a summary is a few kilobytes, cases.json of 10000 cases a
# few megabytes.
MAX_READ = 16 * 1024 * 1024


def kind_of(mode):
    for test, name in ((stat.S_ISDIR, "a folder"), (stat.S_ISFIFO, "a FIFO"),
                       (stat.S_ISCHR, "a device"), (stat.S_ISBLK, "a device"),
                       (stat.S_ISSOCK, "a socket"), (stat.S_ISLNK, "a link")):
        if test(mode):
            return name
    return "not a regular file"


def read_bounded(path, follow=False, what=None, limit=MAX_READ, missing_ok=False):
    """The bytes of a regular file of at most limit bytes. A link is not followed unless follow
    (a study file may be one; a file in the study folder may not), and a FIFO is never waited
    for. Anything else is refused naming the file; a missing file is None when missing_ok."""
    what = what or path
    flags = os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC | (0 if follow else os.O_NOFOLLOW)
    try:
        fd = os.open(path, flags)
    except FileNotFoundError:
        if missing_ok:
            return None
        raise StudyError(f"cannot read {what} {path}: it does not exist")
    except OSError as e:
        if e.errno == errno.ELOOP:
            raise StudyError(f"{path} is a link: the tool reads no link in a study folder")
        raise StudyError(f"cannot read {what} {path}: {e.strerror}")
    try:
        st = os.fstat(fd)
        if not stat.S_ISREG(st.st_mode):
            raise StudyError(f"{path} is {kind_of(st.st_mode)}, not a file the tool reads")
        if st.st_size > limit:
            raise StudyError(f"{path} is larger than {limit // (1024 * 1024)} MiB: not a file "
                             "the tool wrote")
        chunks, size = [], 0
        while True:
            chunk = os.read(fd, 1 << 20)
            if not chunk:
                break
            size += len(chunk)
            if size > limit:
                raise StudyError(f"{path} grew beyond {limit // (1024 * 1024)} MiB while read")
            chunks.append(chunk)
        return b"".join(chunks)
    except OSError as e:
        raise StudyError(f"cannot read {path}: {e.strerror}")
    finally:
        os.close(fd)


def read_tail(path, limit=65536):
    """The last limit bytes of a regular file as text ("" when it cannot be read)."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW | os.O_CLOEXEC)
    except OSError:
        return ""
    try:
        st = os.fstat(fd)
        if not stat.S_ISREG(st.st_mode):
            return ""
        os.lseek(fd, max(0, st.st_size - limit), os.SEEK_SET)
        return os.read(fd, limit).decode("utf-8", errors="replace")
    except OSError:
        return ""
    finally:
        os.close(fd)


def read_json(path):
    """The document of a JSON file the tool wrote; None when it is missing or does not parse. A
    file that is not a regular file of bounded size is refused (StudyError)."""
    raw = read_bounded(path, missing_ok=True)
    if raw is None:
        return None
    try:
        return json.loads(raw.decode("utf-8"))
    except (ValueError, UnicodeDecodeError, RecursionError):
        return None


def write_json(path, doc):
    """Writes whole or not at all: a reader never sees half a file, and a write that fails (a
    full disk) leaves the file as it was and no temporary file."""
    write_text(path, json.dumps(doc, indent=2) + "\n")


def write_text(path, text):
    tmp = f"{path}.{os.getpid()}.tmp"
    try:
        fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_NOFOLLOW | os.O_CLOEXEC,
                     0o644)
    except OSError as e:
        raise StudyError(f"cannot write {path}: {e.strerror}")
    try:
        with os.fdopen(fd, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        os.replace(tmp, path)
    except OSError as e:
        try:
            os.remove(tmp)
        except OSError:
            pass
        raise StudyError(f"cannot write {path}: {e.strerror}")


def make_folder(path, what):
    """Makes the folder path (and its parents) unless it is one already; refuses, naming it as
    `what`, a link or anything else in its place, and says why one cannot be made."""
    if os.path.islink(path) or (os.path.exists(path) and not os.path.isdir(path)):
        raise StudyError(f"{path} is not {what}")
    try:
        os.makedirs(path, exist_ok=True)
    except OSError as e:
        raise StudyError(f"cannot make {path}: {e.strerror}")
