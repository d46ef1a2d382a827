#!/bin/sh
# Runs the given command under a D-Bus session of its own with an unlocked gnome-keyring providing the Secret
# Service, with a throwaway HOME and XDG_RUNTIME_DIR so that no real keyring is touched.
set -eu
exec dbus-run-session -- sh -c '
  HOME=$(mktemp -d) XDG_RUNTIME_DIR=$(mktemp -d)
  export HOME XDG_RUNTIME_DIR
  chmod 700 "$XDG_RUNTIME_DIR"
  eval "$(printf ci-pw | gnome-keyring-daemon --unlock --components=secrets)"
  rc=0
  "$@" || rc=$?
  rm -rf "$HOME" "$XDG_RUNTIME_DIR"
  exit $rc
' sh "$@"
