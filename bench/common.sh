# shellcheck shell=bash
# What the benchmark scripts share, sourced by them: a working folder that is
# also the simulators' runtime folder, every process started put in pids and
# ended on exit, a free loopback port, a broker of their own and simulated
# buses. The scripts set build (the build folder) before starting anything.

work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

free_port() {  # a loopback TCP port nothing listens on
    local p
    for p in $(shuf -i 20000-60000 -n 50); do
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
            echo "$p"
            return
        fi
    done
    echo "no free port found" >&2
    return 1
}

# A mosquitto on loopback without persistence; sets broker (its pid) and,
# at the first call, broker_port. Called again after the broker was stopped,
# it starts it again on the same port.
start_broker() {
    if [ -z "${broker_port:-}" ]; then
        broker_port=$(free_port)
        printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$broker_port" >"$work/mosquitto.conf"
    fi
    mosquitto -c "$work/mosquitto.conf" >>"$work/mosquitto.log" 2>&1 &
    broker=$!
    pids+=("$broker")
    for _ in $(seq 50); do
        (exec 3<>"/dev/tcp/127.0.0.1/$broker_port") 2>/dev/null && return
        sleep 0.1
    done
    echo "the broker did not come up" >&2
    cat "$work/mosquitto.log" >&2
    return 1
}

# Starts a simulated bus on a pseudo-terminal: a name, then the simulator's
# options; sets device and sim (its pid). Its standard input is a fifo this
# script holds open, so it keeps reading commands for as long as the script
# runs.
start_sim() {
    local name=$1
    shift
    mkfifo "$work/$name.in"
    # shellcheck disable=SC2034  # held open, never used by name
    exec {hold}<>"$work/$name.in"
    "${build:?}/trm4820-sim" --quiet "$@" <"$work/$name.in" >"$work/$name.out" 2>&1 &
    sim=$!
    pids+=("$sim")
    for _ in $(seq 50); do grep -q -- '->' "$work/$name.out" && break; sleep 0.1; done
    device=$(head -n1 "$work/$name.out" | awk '{print $3}')
    [ -n "$device" ] || { echo "the simulator gave no device" >&2; cat "$work/$name.out" >&2; return 1; }
}

# The port a gateway's log says its server ("HTTP", "Modbus TCP") listens on
# at 127.0.0.1, waited for up to 5 s; the log shown when it never says so.
listening_port() {  # server log
    local port
    for _ in $(seq 50); do
        port=$(grep -o "$1: listening on 127.0.0.1:[0-9]*" "$2" | sed 's/.*://') || true
        [ -n "$port" ] && { echo "$port"; return; }
        sleep 0.1
    done
    echo "the gateway's $1 server did not listen" >&2
    cat "$2" >&2
    return 1
}
