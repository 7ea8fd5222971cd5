#!/usr/bin/env python3
"""Where the launcher's CPU time and system calls go, per file, in one update.

Reads what bench/profile-install.sh recorded around `bench_updater --only SET --rounds 1`:
  perf.txt   `perf script -F comm,pid,tid,ip,sym,dso` of a run sampled with DWARF call chains
  strace/    `strace -ff -o strace/t` of a second run of the same set
and prints, for the update process (`bench_updater --install`), the CPU time per file of each
kind of thread and of each part of the work, then the system calls per file of each kind of
thread. A sample counts for the first part in PARTS whose frame appears anywhere in its call
chain, so a part's figure includes what it calls.
"""

import collections
import glob
import os
import re
import sys

HEADER = re.compile(r'^(.*?)\s+(\d+)/(\d+)\s*$')

# Qt names its per-request HTTP thread after the manager (cut to 15 characters by the kernel).
HTTP_THREAD = 'QNetworkAccessM'
WORKER_THREAD = 'Thread (pooled)'

PARTS = [
    ('TLS session decoded from its bytes (d2i_SSL_SESSION)', ['d2i_SSL_SESSION']),
    ('TLS session encoded to bytes (i2d_SSL_SESSION)', ['i2d_SSL_SESSION']),
    ('TLS context built per connection (SSL_CTX_new, cipher list)',
     ['SSL_CTX_new', 'SSL_CTX_set_cipher_list', 'SSL_CTX_free']),
    ('peer certificates copied (X509_dup)', ['ASN1_item_dup', 'X509_dup']),
    ('key exchange (EVP_PKEY)', ['EVP_PKEY']),
    ('TLS records (SSL_read, SSL_write)', ['SSL_read', 'SSL_write']),
    ('the rest of the TLS handshake and OpenSSL', ['libssl.so', 'libcrypto.so']),
    ('HTTP thread started and joined', ['clone3', 'pthread_create', 'pthread_join',
                                        '_dl_allocate_tls', 'QThread::start', 'QThread::wait']),
    ('network access manager and request set up (main thread)',
     ['QNetworkAccessManager::createRequest', 'QNetworkAccessManager::QNetworkAccessManager',
      'QNetworkAccessManager::~QNetworkAccessManager']),
    ('decoding bzip2', ['BZ2_']),
    ('digests', ['QCryptographicHash', 'MD5', 'md5']),
    ('the launcher\'s file and path work (open, remove, rename, path checks, free space)',
     ['native_file::', 'on_disk_path::', 'disk_space::', 'QFile::open', 'QFile::remove',
      'QFileInfo', 'native_lock::', 'UpdateLock::']),
    ('socket and wake-up system calls (connect, read, write, poll, futex)',
     ['__libc_connect', '__GI___libc_write', '__GI___libc_read', '__ppoll', 'futex',
      'eventfd', '__GI___close']),
    ('memory allocation', ['malloc', '_int_free', '__GI___libc_free']),
    ('Qt\'s HTTP, socket and event handling', ['libQt5Network.so', 'libQt5Core.so']),
    ('the kernel', ['kernel.kallsyms']),
]


def thread_kind(comm, pid, tid):
    if comm.startswith(HTTP_THREAD):
        return 'HTTP threads (one per request)'
    if comm.startswith(WORKER_THREAD):
        return 'extraction worker'
    if pid == tid:
        return 'main thread'
    return 'other threads (bearer plugins, D-Bus)'


def read_samples(path):
    """Yields (comm, pid, tid, frames) for each sample, frames leaf first."""
    comm = pid = tid = None
    frames = []
    with open(path, errors='replace') as text:
        for line in text:
            line = line.rstrip('\n')
            if not line.strip():
                if pid is not None:
                    yield comm, pid, tid, frames
                comm = pid = tid = None
                frames = []
                continue
            if not line[0].isspace():
                if pid is not None:
                    yield comm, pid, tid, frames
                match = HEADER.match(line.strip())
                comm, pid, tid = (match.group(1), match.group(2), match.group(3)) if match \
                    else (None, None, None)
                frames = []
                continue
            parts = line.strip().split(None, 1)
            frames.append(parts[1] if len(parts) > 1 else '?')
    if pid is not None:
        yield comm, pid, tid, frames


def update_process(samples):
    """The pid of the busiest process that ran HTTP threads: an update of the set."""
    busy = collections.Counter()
    with_http = set()
    for comm, pid, _, _ in samples:
        busy[pid] += 1
        if comm.startswith(HTTP_THREAD):
            with_http.add(pid)
    candidates = [pid for pid in busy if pid in with_http]
    return max(candidates, key=lambda pid: busy[pid]) if candidates else None


def cpu_profile(perf_text, files, hertz):
    samples = list(read_samples(perf_text))
    pid = update_process(samples)
    if pid is None:
        print('no update process with HTTP threads in the profile')
        return
    per_kind = collections.Counter()
    per_part = collections.defaultdict(collections.Counter)
    for comm, sample_pid, tid, frames in samples:
        if sample_pid != pid:
            continue
        kind = thread_kind(comm, sample_pid, tid)
        per_kind[kind] += 1
        # A thread's own start (clone3, start_thread) is below every sample of it: cut there,
        # so that only starting another thread counts as such.
        own = next((i for i, frame in enumerate(frames) if 'start_thread' in frame), len(frames))
        chain = ' | '.join(frames[:own])
        part = 'elsewhere (the C library, frames not unwound)'
        for name, markers in PARTS:
            if any(marker in chain for marker in markers):
                part = name
                break
        per_part[kind][part] += 1
    ms = lambda count: count / hertz * 1000 / files
    total = sum(per_kind.values())
    print(f'CPU time of the update process {pid}, sampled at {hertz:g} Hz, per file of {files:g}: '
          f'{ms(total):.3f} ms')
    for kind, count in per_kind.most_common():
        print(f'  {ms(count):6.3f} ms  {kind}')
        for part, part_count in per_part[kind].most_common():
            if ms(part_count) >= 0.005:
                print(f'      {ms(part_count):6.3f} ms  {part}')


def syscall_profile(strace_dir, files):
    traces = {os.path.basename(p)[2:]: p for p in glob.glob(os.path.join(strace_dir, 't.*'))}
    root = None
    for tid, path in traces.items():
        with open(path, errors='replace') as text:
            head = text.read(4096)
        if 'execve(' in head and '"--install"' in head:
            root = tid
            break
    if root is None:
        print('no update process in the system-call trace')
        return
    tids, pending = [], [root]
    while pending:
        tid = pending.pop()
        tids.append(tid)
        with open(traces[tid], errors='replace') as text:
            for line in text:
                match = re.match(r'^(clone3|clone)\(.*\)\s*=\s*(\d+)', line)
                if match and match.group(2) in traces:
                    pending.append(match.group(2))
    per_kind = collections.defaultdict(collections.Counter)
    for tid in tids:
        with open(traces[tid], errors='replace') as text:
            content = text.read()
        named = re.search(r'prctl\(PR_SET_NAME, "([^"]*)"', content)
        kind = thread_kind(named.group(1) if named else '', root, root if tid == root else tid)
        for line in content.splitlines():
            call = re.match(r'^([a-z_0-9]+)\(', line)
            if call:
                per_kind[kind][call.group(1)] += 1
    every = sum(sum(calls.values()) for calls in per_kind.values())
    print(f'System calls of the update process, per file: {every / files:.1f}')
    for kind, calls in sorted(per_kind.items(), key=lambda item: -sum(item[1].values())):
        common = ', '.join(f'{name} {count / files:.1f}' for name, count in calls.most_common(12)
                           if count / files >= 0.05)
        print(f'  {sum(calls.values()) / files:6.1f}  {kind}: {common}')


def main():
    if len(sys.argv) != 5:
        sys.exit('usage: per_file_profile.py PERF_TEXT STRACE_DIR FILES HERTZ')
    perf_text, strace_dir, files, hertz = sys.argv[1], sys.argv[2], float(sys.argv[3]), \
        float(sys.argv[4])
    cpu_profile(perf_text, files, hertz)
    print()
    syscall_profile(strace_dir, files)


if __name__ == '__main__':
    main()
