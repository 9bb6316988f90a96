#!/usr/bin/env bash
# A checkout under /tmp, as a fresh clone often is: the guest runner and a
# guest test program copied into a folder there and run from it, as from
# that checkout. The kernel prepared for this tree is lent to the copy, so
# nothing is fetched again. Usage: from_tmp_test.sh GUEST_PROGRAM [ARGS...]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: from_tmp_test.sh GUEST_PROGRAM [ARGS...]}
shift
bash "$source_dir/scripts/vm/prepare" >/dev/null
checkout=$(mktemp -d /tmp/checkout.XXXXXX)
trap 'rm -rf "$checkout"' EXIT
mkdir -p "$checkout/scripts" "$checkout/build/linux/bin"
cp -r "$source_dir/scripts/vm" "$checkout/scripts/vm"
ln -s "$source_dir/build/vm" "$checkout/build/vm"
cp "$program" "$checkout/build/linux/bin/"
cd "$checkout"
echo "checkout: $checkout"
exec bash scripts/vm/run "build/linux/bin/$(basename "$program")" "$@"
