#!/bin/sh
# start WINE: starts a wine server and wine's own services before the tests,
# with no test's output pipes in their hands; otherwise the services started
# by the first test hold that test's pipes open until they exit, and every
# test waits for them. stop WINE: ends them.
set -eu
wine=$2
case $1 in
start) { "${wine}server" -p30 && "$wine" wineboot; } </dev/null >/dev/null 2>&1 ;;
stop) "${wine}server" -k </dev/null >/dev/null 2>&1 || true ;;
esac
