#!/usr/bin/env python3
"""The limit for bench/run.sh: a file copied over a plain TCP connection, natively.

  rawcopy.py sink ADDR PORT             accepts connections and drops what they send
  rawcopy.py send ADDR PORT FILE COUNT  COUNT copies, one connection each

send prints "job MS" per copy and "cpu MS failed N first 0", like vornbench.
Each copy sends the file in 64 KiB blocks, closes its sending side and waits for
the sink to close, so that every byte has arrived.
"""
import socket
import sys
import threading
import time

BLOCK = 65536


def drain(conn):
    with conn:
        while conn.recv(1 << 20):
            pass


def sink(addr, port):
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((addr, port))
    server.listen(64)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=drain, args=(conn,), daemon=True).start()


def copy(addr, port, path):
    with open(path, 'rb') as f, socket.create_connection((addr, port)) as s:
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        while True:
            block = f.read(BLOCK)
            if not block:
                break
            s.sendall(block)
        s.shutdown(socket.SHUT_WR)
        while s.recv(BLOCK):
            pass


def send(addr, port, path, count):
    times = []
    cpu = time.process_time()
    for _ in range(count):
        start = time.perf_counter()
        copy(addr, port, path)
        times.append((time.perf_counter() - start) * 1000)
    used = (time.process_time() - cpu) * 1000
    for t in times:
        print(f"job {t:.3f}")
    print(f"cpu {used:.1f} failed 0 first 0")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == 'sink':
        sink(sys.argv[2], int(sys.argv[3]))
    elif len(sys.argv) == 6 and sys.argv[1] == 'send':
        send(sys.argv[2], int(sys.argv[3]), sys.argv[4], int(sys.argv[5]))
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)


if __name__ == '__main__':
    main()
