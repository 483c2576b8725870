#!/usr/bin/env bash
# Lays a device root in the given host folder: the storage roots and the program's RUNTIME
# folder. Existing content (positions, settings, books) is kept.
set -euo pipefail
ROOT="${1:?usage: lay-device-root.sh <host folder>}"
mkdir -p "$ROOT/Internal Card/bin" "$ROOT/Internal Card/RUNTIME" "$ROOT/External Card" "$ROOT/Windows"
