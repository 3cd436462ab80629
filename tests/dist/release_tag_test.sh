#!/usr/bin/env bash
# scripts/release-tag in a repository of its own: a new version is tagged with
# its checksums, the same artifacts again pass, other artifacts under the
# tagged version are refused, and a tree with uncommitted changes is never
# tagged.
set -euo pipefail
tool=$(cd "$(dirname "$0")/../.." && pwd)/scripts/release-tag
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
cd "$t"
git init -q . && git config user.email t@example.invalid && git config user.name test
echo a >file && git add file && git commit -qm one
mkdir dist && echo x >dist/a.zip && (cd dist && sha256sum a.zip >SHA256SUMS)
fails=0
expect() {  # expect STATUS PATTERN -- command...
  local want=$1 pattern=$2; shift 3
  local out status=0
  out=$("$@" 2>&1) || status=$?
  if [ "$status" -ne "$want" ] || ! grep -q -- "$pattern" <<<"$out"; then
    echo "FAIL: $* gave $status (expected $want) and: $out"; fails=$((fails + 1))
  else
    echo "ok: $*: $status, $pattern"
  fi
}
echo b >>file   # uncommitted change: no tag
expect 0 "uncommitted changes: no release tag" -- "$tool" 1.1.0 dist
git rev-parse -q --verify refs/tags/v1.1.0 >/dev/null && { echo "FAIL: a dirty tree was tagged"; fails=$((fails + 1)); }
git checkout -q file
expect 0 "tagged v1.1.0 on commit" -- "$tool" 1.1.0 dist
git tag -l --format='%(contents)' v1.1.0 | grep -q "a.zip" || { echo "FAIL: the tag lacks the checksums"; fails=$((fails + 1)); }
expect 0 "is release 1.1.0, as tagged" -- "$tool" 1.1.0 dist
echo b >>file && git commit -qam two
echo y >dist/a.zip && (cd dist && sha256sum a.zip >SHA256SUMS)
expect 1 "release 1.1.0 is tagged (v1.1.0, commit" -- "$tool" 1.1.0 dist
expect 0 "tagged v1.1.1 on commit" -- "$tool" 1.1.1 dist
[ "$fails" -eq 0 ] || exit 1
