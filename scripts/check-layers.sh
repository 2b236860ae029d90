#!/usr/bin/env bash
# Fails when a source of ours includes a folder that is not below its own, or when a
# folder that must stay free of Qt includes a Qt header. Every folder holding sources
# outside tests/ and bench/ must be listed in `below`; a quoted include must name a listed
# folder ("kit/Window.h") or lie beside the including file ("Window.h").
set -euo pipefail
cd "$(dirname "$0")/.."

# Folder -> the folders its sources may include besides its own. A subfolder listed here
# is a library of its own; an unlisted subfolder (kit/controls) belongs to its parent.
declare -A below=(
  [platform]=""
  [platform/qt]="platform"
  [frame]="platform"
  [model]="frame platform"
  [link]="model frame platform"
  [sim]="platform"
  [kit]="platform platform/qt"
  [ui/controls]="kit model frame platform platform/qt"
  [dialogs/base]="kit model frame platform platform/qt"
  [controller]="model link kit dialogs/base frame platform platform/qt"
  [dialogs]="controller ui/controls dialogs/base model link kit frame platform platform/qt"
  [ui]="dialogs controller ui/controls dialogs/base model link kit frame platform platform/qt"
  [app]="ui dialogs controller ui/controls dialogs/base model link kit frame platform platform/qt"
)
# Folders whose sources never include a Qt header.
no_qt=" platform frame model link sim controller "

# The listed folder that owns a path: the longest listed prefix.
owner() {
  local path=$1 best="" f
  for f in "${!below[@]}"; do
    if [[ $path == "$f"/* && ${#f} -gt ${#best} ]]; then best=$f; fi
  done
  printf '%s' "$best"
}

faults=0
fault() { echo "check-layers: $*" >&2; faults=$((faults + 1)); }

while IFS= read -r file; do
  case $file in tests/* | bench/*) continue ;; esac
  own=$(owner "$file")
  if [ -z "$own" ]; then
    fault "$file: its folder is not in the layering map of scripts/check-layers.sh"
    continue
  fi
  while IFS= read -r line; do
    num=${line%%:*}
    text=${line#*:}
    if [[ $text =~ \#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      inc=${BASH_REMATCH[1]}
      [[ $inc == */* ]] || continue  # beside the including file
      target=$(owner "$inc")
      if [ -z "$target" ]; then
        fault "$file:$num: \"$inc\" is in no folder of the layering map"
      elif [ "$target" != "$own" ] && [[ " ${below[$own]} " != *" $target "* ]]; then
        fault "$file:$num: $own/ may not include $target/ (\"$inc\")"
      fi
    elif [[ $text =~ \#[[:space:]]*include[[:space:]]*\<(Q[^\>]*)\> ]]; then
      if [[ $no_qt == *" $own "* ]]; then
        fault "$file:$num: $own/ stays free of Qt (<${BASH_REMATCH[1]}>)"
      fi
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(git ls-files --cached --others --exclude-standard -- '*.h' '*.hpp' '*.c' '*.cc' '*.cpp')

if [ "$faults" -gt 0 ]; then
  echo "check-layers: $faults include(s) break the layering" >&2
  exit 1
fi
echo "check-layers: every include stays within its layers"
