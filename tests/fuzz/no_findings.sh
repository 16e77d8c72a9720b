#!/bin/sh
# Runs a fuzz target over the input files given as its seed corpus, without
# fuzzing further (a run of single files saves no findings), and fails when
# the run fails or leaves a finding (crash-*, oom-*, timeout-*, leak-*).
set -eu
target=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/findings"
cp "$@" "$work/corpus/"
"$target" -runs=0 -timeout=60 -artifact_prefix="$work/findings/" "$work/corpus"
left=$(ls -A "$work/findings")
if [ -n "$left" ]; then
  echo "findings left: $left" >&2
  exit 1
fi
