#!/usr/bin/env bash
# The network lab: two network namespaces joined by two veth pairs, so that the
# tools (in the "computer" namespace) and the virtual modules (in the modules'
# namespace) talk over real interfaces without touching the machine's own network.
#
#   lab.sh up                 create the lab (root)
#   lab.sh module [ARGS...]   start a virtual module in the modules' namespace
#   lab.sh pc CMD...          run CMD in the computer namespace
#   lab.sh mod CMD...         run CMD in the modules' namespace
#   lab.sh down               stop the modules and delete the lab (safe to repeat)
#   lab.sh status             show the lab's interfaces and addresses
#
# RUVO_LAB names the lab (default "ruvolab", at most 8 characters), so several
# labs can exist side by side. RUVO_LAB_DIR holds its logs and process ids.
#
# Computer:  pc0 192.168.16.5/24  <->  192.168.16.1/24  (modules' side)
#            pc1 10.16.0.5/24     <->  10.16.0.1/24
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
lab=${RUVO_LAB:-ruvolab}
dir=${RUVO_LAB_DIR:-/tmp/ruvolab-$lab}
pcns=$lab-pc
modns=$lab-mod
module_bin=${RUVO_MODULE_BIN:-$here/../build/bin/ruvo-module}
ready_timeout=${RUVO_LAB_READY_TIMEOUT:-20}

die() { echo "lab: $*" >&2; exit 1; }

[[ $lab =~ ^[A-Za-z0-9_]{1,8}$ ]] || die "RUVO_LAB must be 1 to 8 letters, digits or _ (got '$lab')"

need_root() { [ "$(id -u)" -eq 0 ] || die "the lab needs root (network namespaces)"; }

ns_exists() { ip netns list 2>/dev/null | awk '{print $1}' | grep -qx "$1"; }

in_pc() { ip netns exec "$pcns" "$@"; }
in_mod() { ip netns exec "$modns" "$@"; }

quiet_sysctls() {
  local ns=$1; shift
  # Answers may come back on the other interface than the route to their source
  # (a module seen through both subnets), so strict reverse-path filtering is off.
  ip netns exec "$ns" sysctl -qw net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.default.rp_filter=0 >/dev/null
  for ifc in "$@"; do
    ip netns exec "$ns" sysctl -qw "net.ipv4.conf.$ifc.rp_filter=0" >/dev/null
  done
  ip netns exec "$ns" sysctl -qw net.ipv4.ping_group_range="0 2147483647" >/dev/null
  # When the first address of a subnet goes (a module changes its address or
  # mask), the next one takes its place instead of every other address of that
  # subnet going with it.
  ip netns exec "$ns" sysctl -qw net.ipv4.conf.all.promote_secondaries=1 \
    net.ipv4.conf.default.promote_secondaries=1 >/dev/null
}

cmd_up() {
  need_root
  ns_exists "$pcns" && die "lab '$lab' is already up (run: lab.sh down)"
  mkdir -p "$dir"
  : >"$dir/pids"
  ip netns add "$pcns"
  ip netns add "$modns"
  # Both ends are created inside the namespaces: nothing appears in the machine's own.
  ip -n "$pcns" link add pc0 type veth peer name m0 netns "$modns"
  ip -n "$pcns" link add pc1 type veth peer name m1 netns "$modns"
  ip -n "$pcns" addr add 192.168.16.5/24 dev pc0
  ip -n "$pcns" addr add 10.16.0.5/24 dev pc1
  ip -n "$modns" addr add 192.168.16.1/24 dev m0
  ip -n "$modns" addr add 10.16.0.1/24 dev m1
  for ifc in lo pc0 pc1; do ip -n "$pcns" link set "$ifc" up; done
  for ifc in lo m0 m1; do ip -n "$modns" link set "$ifc" up; done
  quiet_sysctls "$pcns" pc0 pc1
  quiet_sysctls "$modns" m0 m1
  echo "lab '$lab' is up: computer namespace $pcns, modules' namespace $modns"
}

cmd_module() {
  need_root
  ns_exists "$modns" || die "lab '$lab' is not up (run: lab.sh up)"
  [ -x "$module_bin" ] || die "virtual module not built: $module_bin"
  local log="$dir/module.log"
  local before
  before=$(grep -c '^ready' "$log" 2>/dev/null || true)
  before=${before:-0}
  ip netns exec "$modns" "$module_bin" "$@" >>"$log" 2>&1 </dev/null &
  local pid=$!
  echo "$pid" >>"$dir/pids"
  local waited=0
  while :; do
    local now
    now=$(grep -c '^ready' "$log" 2>/dev/null || true)
    [ "${now:-0}" -gt "$before" ] && break
    if ! kill -0 "$pid" 2>/dev/null; then
      tail -n 20 "$log" >&2
      die "the virtual module ended before it was ready"
    fi
    if [ "$waited" -ge $((ready_timeout * 10)) ]; then
      tail -n 20 "$log" >&2
      die "the virtual module was not ready within ${ready_timeout} s"
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  echo "virtual module running (pid $pid, log $log)"
}

stop_pids() {
  local pids=("$@")
  ((${#pids[@]})) || return 0
  kill -TERM "${pids[@]}" 2>/dev/null || true
  for _ in $(seq 30); do
    local alive=0
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ "$alive" -eq 0 ] && return 0
    sleep 0.1
  done
  kill -KILL "${pids[@]}" 2>/dev/null || true
}

cmd_down() {
  need_root
  local pids=()
  if [ -f "$dir/pids" ]; then
    mapfile -t pids <"$dir/pids"
  fi
  for ns in "$pcns" "$modns"; do
    if ns_exists "$ns"; then
      mapfile -t -O "${#pids[@]}" pids < <(ip netns pids "$ns" 2>/dev/null)
    fi
  done
  stop_pids "${pids[@]}"
  for ns in "$pcns" "$modns"; do
    ns_exists "$ns" && ip netns del "$ns"
  done
  [ -d "$dir" ] && : >"$dir/pids"
  return 0
}

cmd_status() {
  for ns in "$pcns" "$modns"; do
    if ns_exists "$ns"; then
      echo "== $ns"
      ip -n "$ns" -br addr
    else
      echo "== $ns (not up)"
    fi
  done
}

case "${1:-}" in
  up) cmd_up ;;
  down) cmd_down ;;
  module) shift; cmd_module "$@" ;;
  pc) shift; need_root; exec ip netns exec "$pcns" "$@" ;;
  mod) shift; need_root; exec ip netns exec "$modns" "$@" ;;
  status) cmd_status ;;
  *) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
