#!/usr/bin/python3
"""A bus that takes every connection and never answers. Usage: mute_bus.py SOCKET_PATH"""
import socket
import sys

listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
listener.bind(sys.argv[1])
listener.listen()
taken = []
while True:
    taken.append(listener.accept())
