#!/usr/bin/env python3
"""Counts the jobs the test bed's LPD server receives in one queue, and removes each
one as soon as it has counted it, so that the queue never fills (queue lp keeps
every job, and a job whose number is still in the queue is refused).

  lpd_drain.py QUEUE_DIR SOURCE_DIR COUNT RESULT [STALL_SECONDS]

Removes what the queue holds, writes RESULT.ready, then counts until COUNT distinct
jobs have arrived, or none has arrived for STALL_SECONDS (default 120), or for 2 s
once RESULT.stop exists (the sender is done and knows some jobs failed). Each job's
data must be one of the files SOURCE_DIR/1 .. SOURCE_DIR/COUNT, whose first line is
"job N": a job is intact when its data is that file, byte for byte. RESULT gets
"received N intact N duplicates N foreign N first T last T gap_median MS gap_p95 MS"
(Unix times in seconds; the gaps between one arrival and the next) and is written
only at the end, so its existence says the count is over.
"""
import os
import re
import sys
import time

POLL = 0.01
AFTER_STOP = 2.0
HEADER = re.compile(rb"job (\d+)\n")


def job_files(queue, hold):
    """The job's hold file and its data files, or None while it is incomplete."""
    try:
        with open(os.path.join(queue, hold), "rb") as f:
            lines = f.read().decode("latin-1").splitlines()
    except FileNotFoundError:
        return None
    fields = dict(line.split("=", 1) for line in lines if "=" in line)
    if "update_time" not in fields or "datafiles" not in fields:
        return None
    data = [entry.split("=", 1)[0] for entry in fields["datafiles"].split()]
    if not data or not all(os.path.exists(os.path.join(queue, name)) for name in data):
        return None
    return data


def remove(queue, names):
    for name in names:
        try:
            os.unlink(os.path.join(queue, name))
        except FileNotFoundError:
            pass


def holds(queue):
    return sorted(name for name in os.listdir(queue) if name.startswith("hfA"))


def clear(queue):
    remove(queue, [name for name in os.listdir(queue) if name[:3] in ("hfA", "dfA", "cfA")])


def main():
    queue, source, count, result = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    stall = float(sys.argv[5]) if len(sys.argv) > 5 else 120.0
    clear(queue)
    open(result + ".ready", "w").close()
    seen, intact, duplicates, foreign = set(), 0, 0, 0
    arrivals = []
    idle_since = time.time()
    while len(seen) < count:
        quiet = time.time() - idle_since
        if quiet >= stall or (quiet >= AFTER_STOP and os.path.exists(result + ".stop")):
            break
        arrived = False
        for hold in holds(queue):
            data = job_files(queue, hold)
            if data is None:
                continue
            now = time.time()
            with open(os.path.join(queue, data[0]), "rb") as f:
                content = f.read()
            remove(queue, data + [hold])
            arrived = True
            arrivals.append(now)
            header = HEADER.match(content)
            number = int(header.group(1)) if header else 0
            if not 1 <= number <= count:
                foreign += 1
            elif number in seen:
                duplicates += 1
            else:
                seen.add(number)
                with open(os.path.join(source, str(number)), "rb") as f:
                    intact += 1 if len(data) == 1 and f.read() == content else 0
        if arrived:
            idle_since = time.time()
        else:
            time.sleep(POLL)
    gaps = sorted(b - a for a, b in zip(arrivals, arrivals[1:])) or [0.0]
    with open(result + ".part", "w") as f:
        f.write(f"received {len(seen)} intact {intact} duplicates {duplicates} "
                f"foreign {foreign} first {arrivals[0] if arrivals else 0:.3f} "
                f"last {arrivals[-1] if arrivals else 0:.3f} "
                f"gap_median {gaps[len(gaps) // 2] * 1000:.1f} "
                f"gap_p95 {gaps[int(len(gaps) * 0.95)] * 1000:.1f}\n")
    os.rename(result + ".part", result)


if __name__ == "__main__":
    main()
