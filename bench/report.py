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
    'inproc1m': 'VORN in-process, BlockSize=1048576',
    'before': 'VORN in-process, baseline build (BENCH_BASELINE)',
    'vornlpr': 'vornlpr (whole process)',
    'lpr': 'LPRng lpr (whole process)',
    'cups': 'CUPS lpd backend (whole process)',
    'raw': 'raw TCP copy (native, the limit)',
    'wineraw': 'raw TCP copy under Wine (Win32, 64 KiB sends)',
    'wineplain': 'plain blocking RFC 1179 sender under Wine (Win32, 64 KiB sends)',
}
# The references of the ratio columns: (client, column title).
REFERENCES = (('wineraw', 'raw copy under Wine'), ('wineplain', 'plain sender under Wine'),
              ('raw', 'native raw copy'))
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


def fastest(stat, clients):
    """The client among `clients` with the lowest figure in `stat`, or None."""
    present = [c for c in clients if c in stat]
    return min(present, key=stat.get) if present else None


def ratio(stat, client, reference):
    return stat[client] / stat[reference] if reference in stat and stat[reference] else None


def ratios(best, median, client, reference):
    """'best-of-N ratio / median ratio' of client to reference."""
    b, m = ratio(best, client, reference), ratio(median, client, reference)
    return f'{b:.2f} / {m:.2f}' if b is not None and m is not None else '-'


def size_table(data, test):
    clients = [c for c in CLIENTS if data.get((test, c, 'wall_ms'))]
    median = {c: statistics.median(data[test, c, 'wall_ms']) for c in clients}
    best = {c: min(data[test, c, 'wall_ms']) for c in clients}
    peer = {'best': fastest(best, PEERS), 'median': fastest(median, PEERS)}
    rows = []
    for c in clients:
        wall = data[test, c, 'wall_ms']
        cpu = data.get((test, c, 'cpu_ms'))
        rss = data.get((test, c, 'rss_kb'))
        failed = int(sum(data.get((test, c, 'failed'), [0])))
        peercell = '-'
        if peer['best'] and peer['median']:
            peercell = f"{best[c] / best[peer['best']]:.2f} / {median[c] / median[peer['median']]:.2f}"
        rows.append([CLIENTS[c], ms(best[c]), ms(median[c]), ms(p95(wall)), peercell]
                    + [ratios(best, median, c, ref) for ref, _ in REFERENCES]
                    + [ms(statistics.median(cpu)) if cpu else '-',
                       f'{max(rss) / 1024:.1f} MiB' if rss else '-', str(len(wall)), str(failed)])
    head = (['client', 'best', 'median', 'p95', 'to fastest peer']
            + [f'to {title}' for _, title in REFERENCES]
            + ['CPU per job', 'peak RSS', 'jobs', 'failed'])
    return head, rows, {'best': best, 'median': median, 'peer': peer}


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


GOALS = '''Goals, on best of N interleaved rounds: 64 MiB and 1 GiB in-process at most 1.0x
LPRng lpr and at most 1.15x the plain blocking sender under Wine; 1 KiB jobs no slower than before
(median at most the baseline build's beside it, or 9.6 ms without one); a cancel during
the 1 GiB send ends the request within 50 ms every time; two processes sending at once
without a failed job.'''
BEFORE_1K_MS = 9.6  # the 1 KiB median before the block and pump costs were cut


def verdict(met):
    return 'met' if met else 'not met'


def goals(results, data):
    lines = []
    for test in ('64m', '1g'):
        stats = results.get(test)
        if not stats or 'inproc' not in stats['best']:
            continue
        best = stats['best']
        lpr, plain = ratio(best, 'inproc', 'lpr'), ratio(best, 'inproc', 'wineplain')
        if lpr is None or plain is None:
            continue
        lines.append(f'- {SIZES[test]}: best {ms(best["inproc"])}, {lpr:.2f}x LPRng lpr, '
                     f'{plain:.2f}x the plain sender under Wine: '
                     + verdict(lpr <= 1.0 and plain <= 1.15))
    stats = results.get('1k')
    if stats and 'inproc' in stats['median']:
        median = stats['median']
        limit = median.get('before', BEFORE_1K_MS)
        lines.append(f'- 1 KiB: median {ms(median["inproc"])} against {ms(limit)} before: '
                     + verdict(median['inproc'] <= limit))
    cancel = data.get(('cancel', 'inproc', 'wall_ms'))
    if cancel:
        failed = int(sum(data.get(('cancel', 'inproc', 'failed'), [0])))
        lines.append(f'- cancel during the 1 GiB send: at most {ms(max(cancel))} in {len(cancel)} '
                     f'cancels, {failed} not ended with error 23: '
                     + verdict(max(cancel) <= 50 and failed == 0))
    failed = data.get(('sustain2', 'inproc', 'failed'))
    if failed:
        lines.append(f'- two processes for the sustained run: {int(failed[0])} failed jobs: '
                     + verdict(failed[0] == 0))
    return '\n'.join(lines)


def cancel_table(data):
    rows = []
    for c in CLIENTS:
        wall = data.get(('cancel', c, 'wall_ms'))
        if not wall:
            continue
        seen = data.get(('cancel', c, 'seen_ms'), [])
        failed = int(sum(data.get(('cancel', c, 'failed'), [0])))
        rows.append([CLIENTS[c], str(len(wall)), ms(min(wall)), ms(statistics.median(wall)),
                     ms(max(wall)), ms(statistics.median(seen)) if seen else '-',
                     ms(max(seen)) if seen else '-', str(failed)])
    head = ['client', 'cancels', 'best', 'median', 'worst', 'seen, median', 'seen, worst',
            'not error 23']
    return head, rows


def costs_table(data):
    rows = [[client, f'{values[0]:.0f} ns'] for (test, client, kind), values in data.items()
            if test == 'costs' and kind == 'ns']
    return ['call', 'time per call'], rows


def load_line(data):
    load = data.get(('load', 'machine', 'loadavg'))
    if not load:
        return ''
    return (f'Load of the machine (1-minute average) as each client started: lowest '
            f'{min(load):.2f}, median {statistics.median(load):.2f}, highest {max(load):.2f} '
            f'on {os.cpu_count()} cores.')


# The sections this report writes; any other section of BENCHMARKS.md (findings
# written by hand, other benchmarks) is kept as it is, after them.
OWN_SECTIONS = {f'## {title} per job' for title in SIZES.values()} | {
    '## 1 KiB jobs per second, sustained', '## Local host-name lookup of every job',
    '## Cancel during a 1 GiB send', '## What single calls cost', '## Goals'}


def kept_sections(path):
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        return []
    sections, current = [], None
    for line in text.split('\n'):
        if line.startswith('## '):
            current = None if line.strip() in OWN_SECTIONS else [line]
            if current is not None:
                sections.append(current)
        elif current is not None:
            current.append(line)
    return ['\n'.join(lines).rstrip('\n') + '\n' for lines in sections]


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    data = load(sys.argv[1])
    cups = sys.argv[3] if len(sys.argv) > 3 else ''
    kept = kept_sections(sys.argv[2])
    parts = ['# Benchmarks', '',
             'Made by `bench/run.sh`: print jobs to the project\'s real LPD server in the test '
             'sandbox, every client in every round, the order turning from round to round. '
             'Times per job: the best of the rounds (what a client can do when the shared '
             'machine lets it) beside the median and p95; 1 KiB jobs are timed one by one (the '
             'in-process clients and the copies from inside, the other clients as whole '
             'processes, Wine\'s start included for vornlpr). CPU is the client\'s user and '
             'system time plus the wineserver\'s for the Wine clients; peak RSS is the client '
             'process\'s. Ratios are "best over best / median over median", against the '
             'fastest peer (LPRng lpr or the CUPS lpd backend) and the copies. The raw copy '
             'under Wine sends the same bytes as a plain Win32 program, to a sink that drops '
             'them: what Wine\'s sockets cost by themselves; the plain sender under Wine sends '
             'a whole print job with blocking calls to the same server as VORN.',
             '', machine(cups), '', load_line(data), '']
    results = {}
    for test, title in SIZES.items():
        if not data.get((test, 'inproc', 'wall_ms')) and not data.get((test, 'lpr', 'wall_ms')):
            continue
        head, rows, results[test] = size_table(data, test)
        parts += [f'## {title} per job', '', markdown(head, rows), '']
    head, rows = cancel_table(data)
    if rows:
        parts += ['## Cancel during a 1 GiB send', '',
                  'A thread posts a message to the request\'s window a while (0.3 to 0.8 s) '
                  'into the send; the window procedure calls LPRCANCEL. Times from the post to '
                  'LPRSENDFILE\'s return, and to the window procedure seeing the message.', '',
                  markdown(head, rows), '']
    head, rows = costs_table(data)
    if rows:
        parts += ['## What single calls cost', '',
                  'Each call timed alone under this Wine, in a loop of 20000.', '',
                  markdown(head, rows), '']
    head, rows = sustain_table(data)
    if rows:
        parts += ['## 1 KiB jobs per second, sustained', '',
                  'Jobs one after another for a minute; with two processes both run at once. '
                  'A whole-process job still running after 10 s is stopped and counted as '
                  'failed. lpd copies each job to /dev/null more slowly than VORN sends them and '
                  'refuses jobs once it holds 1,000 (every job number taken), so its queue is '
                  'emptied (lprm) before each run and every second while VORN runs.', '', markdown(head, rows), '']
    direct, worker = data.get(('lookup', 'direct', 'wall_ms')), data.get(('lookup', 'worker', 'wall_ms'))
    if direct and worker:
        parts += ['## Local host-name lookup of every job', '',
                  f'gethostname and gethostbyname: best {ms(min(direct))}, median '
                  f'{ms(statistics.median(direct))} (p95 {ms(p95(direct))}); in a worker thread '
                  f'that is waited for, as a job runs it: best {ms(min(worker))}, median '
                  f'{ms(statistics.median(worker))} (p95 {ms(p95(worker))}); {len(worker)} '
                  'lookups.', '']
    parts += ['## Goals', '', GOALS.replace('\n', ' '), '', goals(results, data), '']
    text = '\n'.join(parts) + ''.join('\n' + section for section in kept)
    print(text)
    with open(sys.argv[2], 'w') as f:
        f.write(text)


if __name__ == '__main__':
    main()
