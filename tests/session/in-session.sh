#!/bin/sh
# Runs a test program on a D-Bus session bus of its own, as a desktop session would have.
exec dbus-run-session -- "$@"
