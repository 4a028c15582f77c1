#!/bin/sh
# Runs a program inside a private network namespace whose only interface is lo, with
# multicast routed over lo, so the LAN search tests never send through a real interface.
# Exits 77 (ctest: skipped) where such a namespace cannot be made.
if ! command -v unshare >/dev/null 2>&1 || ! command -v ip >/dev/null 2>&1; then
  echo "skipped: unshare or ip is missing"
  exit 77
fi
if ! unshare -n true 2>/dev/null; then
  echo "skipped: no private network namespace here (unshare -n needs root or user namespaces)"
  exit 77
fi
export KW_LAN_NAMESPACE=1
exec unshare -n sh -c 'ip link set lo up && ip link set lo multicast on &&
  ip route add 224.0.0.0/4 dev lo src 127.0.0.1 && exec "$@"' sh "$@"
