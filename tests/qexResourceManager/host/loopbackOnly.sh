#!/bin/sh
# Runs a program in a network namespace of its own whose one address is
# loopback's (in a user namespace of its own too when not run as root).
if [ "$(id -u)" = 0 ]; then ns=-n; else ns=-rn; fi
exec unshare $ns sh -c 'ip link set lo up && exec "$@"' sh "$@"
