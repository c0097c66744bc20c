# Sourced by the load scripts that start the simulator and the service:
# checks the programs are built and gives a scratch folder ($work) that goes
# with every process listed in $pids when the script ends, however it ends.
# Usage: . bench/benchProcesses.sh BIN_DIR
bench_bin=$1
for exe in QX8_WWW qxsim; do
  [ -x "$bench_bin/$exe" ] || { echo "no $exe in $bench_bin; build the targets QX8_WWW and qxsim first" >&2; exit 1; }
done
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
