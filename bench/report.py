#!/usr/bin/env python3
"""Turns bench/measure.sh's samples into the table of bench/run.sh.

  report.py SAMPLES BENCHMARKS.md [CUPS_BACKEND]

Prints the table and writes it to BENCHMARKS.md with the machine and versions.
"""
import collections
import datetime
import os
import platform
import statistics
import subprocess
import sys

CLIENTS = {
    'inproc': 'VORN in-process (LPRSENDFILE)',
    'vornlpr': 'vornlpr (whole process)',
    'lpr': 'LPRng lpr (whole process)',
    'cups': 'CUPS lpd backend (whole process)',
    'raw': 'raw TCP copy (native, the limit)',
    'wineraw': 'raw TCP copy under Wine (Win32, 64 KiB sends)',
}
PEERS = ('lpr', 'cups')
SIZES = {'1k': '1 KiB', '64m': '64 MiB', '1g': '1 GiB'}


def load(path):
    data = collections.defaultdict(list)
    with open(path) as f:
        for line in f:
            test, client, _round, kind, value = line.rstrip('\n').split('\t')
            if value:
                data[test, client, kind].append(float(value))
    return data


def p95(values):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(0.95 * (len(ordered) - 1))))]


def ms(value):
    if value >= 1000:
        return f'{value / 1000:.2f} s'
    return f'{value:.1f} ms' if value >= 1 else f'{value:.3f} ms'


def size_table(data, test):
    clients = [c for c in CLIENTS if data.get((test, c, 'wall_ms'))]
    median = {c: statistics.median(data[test, c, 'wall_ms']) for c in clients}
    peers = [c for c in PEERS if c in median]
    best = min(peers, key=median.get) if peers else None
    rows = []
    for c in clients:
        wall = data[test, c, 'wall_ms']
        cpu = data.get((test, c, 'cpu_ms'))
        rss = data.get((test, c, 'rss_kb'))
        failed = int(sum(data.get((test, c, 'failed'), [0])))
        rows.append([
            CLIENTS[c],
            ms(median[c]),
            ms(p95(wall)),
            f'{median[c] / median[best]:.2f}' if best else '-',
            f'{median[c] / median["raw"]:.1f}' if 'raw' in median else '-',
            ms(statistics.median(cpu)) if cpu else '-',
            f'{max(rss) / 1024:.1f} MiB' if rss else '-',
            str(len(wall)),
            str(failed),
        ])
    head = ['client', 'median', 'p95', 'ratio to best peer', 'ratio to raw copy',
            'CPU per job', 'peak RSS', 'jobs', 'failed']
    return head, rows, median, best


def sustain_table(data):
    rows = []
    for c in CLIENTS:
        cells = []
        for procs in (1, 2):
            rate = data.get((f'sustain{procs}', c, 'jobs_per_s'))
            failed = data.get((f'sustain{procs}', c, 'failed'))
            cells += [f'{rate[0]:.1f}' if rate else '-', str(int(failed[0])) if failed else '-']
        if any(cell != '-' for cell in cells):
            rows.append([CLIENTS[c]] + cells)
    head = ['client', 'jobs/s, 1 process', 'failed', 'jobs/s, 2 processes', 'failed']
    return head, rows


def markdown(head, rows):
    lines = ['| ' + ' | '.join(head) + ' |', '|' + '---|' * len(head)]
    lines += ['| ' + ' | '.join(row) + ' |' for row in rows]
    return '\n'.join(lines)


def command(*args):
    try:
        return subprocess.run(args, capture_output=True, text=True, timeout=30).stdout.strip()
    except OSError:
        return ''


def package_version(name):
    for line in command('apt-cache', 'show', '--no-all-versions', name).splitlines():
        if line.startswith('Version:'):
            return line.split(':', 1)[1].strip()
    return 'unknown'


def machine(cups):
    model = ''
    with open('/proc/cpuinfo') as f:
        for line in f:
            if line.startswith('model name'):
                model = line.split(':', 1)[1].strip()
                break
    with open('/proc/meminfo') as f:
        memory = int(f.readline().split()[1]) / (1 << 20)
    version = lambda p: command('dpkg-query', '-W', '-f=${Version}', p) or 'not installed'
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    lines = [
        f'- date: {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC, '
        f'commit {os.environ.get("BENCH_COMMIT") or command("git", "-C", root, "rev-parse", "--short", "HEAD")}',
        f'- machine: {os.cpu_count()} cores ({model}), {memory:.0f} GiB memory, '
        f'Linux {platform.release()}; shared with other work, so the figures are noisy',
        f'- Wine: {command("wine", "--version")}; MinGW-w64 g++ '
        f'{version("g++-mingw-w64-x86-64-posix")}',
        f'- server: LPRng lpd {version("lprng")} on 127.0.0.2, queue raw (printed to /dev/null)',
        f'- peers: LPRng lpr {version("lprng")}; CUPS lpd backend '
        + (f'from cups {package_version("cups")}' if cups else 'not available'),
        f'- raw copy: Python {platform.python_version()}, 64 KiB blocks, to a sink that drops '
        'what it receives',
    ]
    return '\n'.join(lines)


GOALS = '''Goals: 64 MiB and 1 GiB in-process at most as slow as the fastest peer and within
2x of the raw copy; 1 KiB at most 0.5x of the fastest peer per job; two processes
sending at once without a failed job.'''


def goals(results, data):
    lines = []
    for test in ('64m', '1g'):
        if test not in results:
            continue
        median, best = results[test]
        if 'inproc' not in median or best is None:
            continue
        peer = median['inproc'] / median[best]
        raw = median['inproc'] / median['raw'] if 'raw' in median else float('nan')
        met = peer <= 1.0 and raw <= 2.0
        lines.append(f'- {SIZES[test]}: {peer:.2f} of the fastest peer, {raw:.1f}x the raw copy: '
                     + ('met' if met else 'not met'))
    if '1k' in results:
        median, best = results['1k']
        if 'inproc' in median and best:
            peer = median['inproc'] / median[best]
            lines.append(f'- 1 KiB: {peer:.2f} of the fastest peer per job: '
                         + ('met' if peer <= 0.5 else 'not met'))
    failed = data.get(('sustain2', 'inproc', 'failed'))
    if failed:
        lines.append(f'- two processes for the sustained run: {int(failed[0])} failed jobs: '
                     + ('met' if failed[0] == 0 else 'not met'))
    return '\n'.join(lines)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    data = load(sys.argv[1])
    cups = sys.argv[3] if len(sys.argv) > 3 else ''
    parts = ['# Benchmarks', '',
             'Made by `bench/run.sh`: print jobs to the project\'s real LPD server in the test '
             'sandbox, every client in every round, the order turning from round to round. '
             'Times are medians over the rounds; 1 KiB jobs are timed one by one (the in-process '
             'client and the raw copy from inside, the other clients as whole processes, Wine\'s '
             'start included for vornlpr). CPU is the client\'s user and system time plus the '
             'wineserver\'s for the Wine clients; peak RSS is the client process\'s. Ratios: '
             'median over the median of the fastest peer (LPRng lpr or the CUPS lpd backend) '
             'and of the native raw copy. The raw copy under Wine sends the same bytes as a '
             'plain Win32 program, to the same sink: what Wine\'s sockets cost by themselves.',
             '', machine(cups), '']
    results = {}
    for test, title in SIZES.items():
        if not data.get((test, 'inproc', 'wall_ms')) and not data.get((test, 'lpr', 'wall_ms')):
            continue
        head, rows, median, best = size_table(data, test)
        results[test] = (median, best)
        parts += [f'## {title} per job', '', markdown(head, rows), '']
    head, rows = sustain_table(data)
    if rows:
        parts += ['## 1 KiB jobs per second, sustained', '',
                  'Jobs one after another for a minute; with two processes both run at once. '
                  'A whole-process job still running after 10 s is stopped and counted as '
                  'failed.', '', markdown(head, rows), '']
    direct, worker = data.get(('lookup', 'direct', 'wall_ms')), data.get(('lookup', 'worker', 'wall_ms'))
    if direct and worker:
        parts += ['## Local host-name lookup of every job', '',
                  f'gethostname and gethostbyname: median {ms(statistics.median(direct))} '
                  f'(p95 {ms(p95(direct))}); in a worker thread that is waited for, as a job '
                  f'runs it: median {ms(statistics.median(worker))} (p95 {ms(p95(worker))}); '
                  f'{len(worker)} lookups.', '']
    parts += ['## Goals', '', GOALS.replace('\n', ' '), '', goals(results, data), '']
    text = '\n'.join(parts)
    print(text)
    with open(sys.argv[2], 'w') as f:
        f.write(text)


if __name__ == '__main__':
    main()
