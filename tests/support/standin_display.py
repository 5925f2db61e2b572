#!/usr/bin/python3
"""Display servers that do not behave: for the checks the program makes before its window opens.

Usage: standin_display.py MODE ...
  silent UNIX_PATH         accepts every connection and never says a word
  full UNIX_PATH           listens, but its backlog is full: no connection is ever accepted
  tcp-silent               as silent, on the X port of a free TCP display of 127.0.0.1
                           numbered from 500
  tcp-full                 as full, on such a port
  tcp-late NUMBER X_SOCKET SECONDS COUNT_FILE
                           on the port of TCP display NUMBER, passes each connection on to the
                           X server at X_SOCKET after SECONDS, and writes how many it has had
                           to COUNT_FILE
  tcp-resetting X_SOCKET SECONDS
                           as an X server with no other client: passes connections on to the X
                           server at X_SOCKET, and when the last one ends, resets for SECONDS and
                           drops those that come meanwhile

The other TCP modes print their display number first. Each ends after five minutes, as a watchdog.
"""
import os
import signal
import socket
import sys
import threading
import time

signal.alarm(300)
mode = sys.argv[1]


def listen_unix(path, backlog):
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    if os.path.exists(path):
        os.unlink(path)
    listener.bind(path)
    listener.listen(backlog)
    return listener


def listen_tcp(backlog, numbers=range(500, 1000)):
    """On 127.0.0.1, port 6000 + N for the first N of `numbers` that is free; says N. From 500
    up, where a virtual X server's own number (from 99 up) is not."""
    for number in numbers:
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        # The last run's connections may still wait out their end on the port.
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            listener.bind(("127.0.0.1", 6000 + number))
        except OSError:
            listener.close()
            continue
        listener.listen(backlog)
        print(number, flush=True)
        return listener
    sys.exit("no free TCP display")


def fill_backlog(listener):
    """Connections of our own that are never accepted, until another one would wait."""
    held = []
    address = listener.getsockname()
    family = listener.family
    while True:
        client = socket.socket(family, socket.SOCK_STREAM)
        client.setblocking(False)
        try:
            client.connect(address)
        except BlockingIOError:
            # A TCP connect still on its way is not in the queue yet: give it the time.
            if family == socket.AF_INET:
                time.sleep(0.2)
                held.append(client)
                if len(held) < 4:
                    continue
            return held
        held.append(client)


def serve_silent(listener):
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)


def relay(source, target):
    try:
        while data := source.recv(65536):
            target.sendall(data)
    except OSError:
        pass
    for end in (source, target):
        try:
            end.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def pass_on_late(connection, x_socket, seconds):
    time.sleep(seconds)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.connect(x_socket)
    threading.Thread(target=relay, args=(server, connection), daemon=True).start()
    relay(connection, server)


def serve_late(listener, x_socket, seconds, count_file):
    count = 0
    while True:
        connection, _ = listener.accept()
        count += 1
        with open(count_file, "w") as out:
            out.write("%d\n" % count)
        threading.Thread(target=pass_on_late, args=(connection, x_socket, seconds),
                         daemon=True).start()


def serve_resetting(listener, x_socket, seconds):
    lock = threading.Lock()
    state = {"open": 0, "resetting_until": 0.0}

    def pass_on(connection):
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.connect(x_socket)
        threading.Thread(target=relay, args=(server, connection), daemon=True).start()
        relay(connection, server)
        with lock:
            state["open"] -= 1
            if state["open"] == 0:
                state["resetting_until"] = time.monotonic() + seconds

    while True:
        connection, _ = listener.accept()
        with lock:
            dropped = time.monotonic() < state["resetting_until"]
            if not dropped:
                state["open"] += 1
        if dropped:
            connection.close()
        else:
            threading.Thread(target=pass_on, args=(connection,), daemon=True).start()


if mode == "silent":
    serve_silent(listen_unix(sys.argv[2], 16))
elif mode == "full":
    listener = listen_unix(sys.argv[2], 0)
    held = fill_backlog(listener)
    signal.pause()
elif mode == "tcp-silent":
    serve_silent(listen_tcp(16))
elif mode == "tcp-full":
    listener = listen_tcp(0)
    held = fill_backlog(listener)
    signal.pause()
elif mode == "tcp-late":
    number = int(sys.argv[2])
    serve_late(listen_tcp(16, [number]), sys.argv[3], float(sys.argv[4]), sys.argv[5])
elif mode == "tcp-resetting":
    serve_resetting(listen_tcp(16), sys.argv[2], float(sys.argv[3]))
else:
    sys.exit("unknown mode " + mode)
