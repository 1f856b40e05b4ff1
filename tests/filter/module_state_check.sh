#!/usr/bin/env bash
# The module keeps no state of its own outside a document's records: its
# writable data and zero-filled sections hold only what the C runtime and
# the linker put there.  Lists any other symbol found in them and fails.
set -euo pipefail
module=$1
runtime='^(_DYNAMIC|_GLOBAL_OFFSET_TABLE_|__TMC_END__|__dso_handle|__bss_start|_edata|_end|completed\.[0-9]+|__do_global_dtors_aux_fini_array_entry|__frame_dummy_init_array_entry)$'
found=$(nm --defined-only "$module" | awk '$2 ~ /^[bBdDsSgG]$/ {print $3}' | grep -Ev "$runtime" || true)
if [ -n "$found" ]; then
  echo "writable symbols in $module:"
  echo "$found"
  exit 1
fi
echo "no writable symbols of the module's own in $module"
