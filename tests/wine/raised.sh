#!/usr/bin/env bash
# Runs a command, and every wine process it starts, ahead of ordinary work
# on the processor (nice -10) where this user may raise priorities.
#
# Why: wineserver gives a process whose last thread has ended about half a
# second to leave; then it kills it (SIGKILL). On a machine busy with other
# builds an ending engine could wait longer than that for the processor, and
# its test saw "wine ended by signal 9" instead of the engine's exit code.
#
# Usage: tests/wine/raised.sh COMMAND [ARGS]...
if nice -n -10 true 2>/dev/null; then
  exec nice -n -10 "$@"
fi
exec "$@"
