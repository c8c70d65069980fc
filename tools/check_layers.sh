#!/bin/bash
# Fails when a source file includes a header from a folder above its own, or
# when a folder of rules touches a file: the pass decides, the top keeps.
# Usage: check_layers.sh [ROOT]   (default: the repository holding this script)
set -uo pipefail

# The folders from the ground up; each may include only itself and those before
# it. Folders of one rank ("a|b") include neither each other. CMakeLists.txt
# reads this line: each folder is a library that links only those before it.
LAYERS=(platform files core stage mechanics player run title game replay tools "board|app")
# The folders of the game's rules (and its replays): no file function in them.
RULES=(core stage mechanics player run title game replay)

root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
declare -A rank
for i in "${!LAYERS[@]}"; do
  IFS='|' read -ra members <<<"${LAYERS[$i]}"
  for member in "${members[@]}"; do rank[$member]=$i; done
done

status=0
while IFS= read -r -d '' file; do
  rel=${file#"$root"/}
  own=${rel%%/*}
  while IFS=: read -r line header; do
    target=${header%%/*}
    [ "$target" = "$header" ] && continue          # a header of its own folder or a generated one
    [ -n "${rank[$target]+x}" ] || continue        # a folder outside the layers (tests, system)
    if [ "${rank[$target]}" -gt "${rank[$own]}" ]; then
      echo "$rel:$line: includes $header from $target/, a layer above $own/" >&2
      status=1
    elif [ "${rank[$target]}" -eq "${rank[$own]}" ] && [ "$target" != "$own" ]; then
      echo "$rel:$line: includes $header from $target/, a layer beside $own/" >&2
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
           sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
done < <(for layer in "${!rank[@]}"; do
           [ -d "$root/$layer" ] && find "$root/$layer" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.in' \) -print0
         done)

# File headers and calls; <cstdio> stays for snprintf and lines on stderr.
file_headers='#[[:space:]]*include[[:space:]]*<(fstream|filesystem|fcntl\.h|sys/stat\.h|dirent\.h|unistd\.h)>'
file_calls='(^|[^[:alnum:]_.>])(fopen|freopen|tmpfile|rename|remove|mkdir|rmdir|unlink|opendir|stat|lstat|open|openat|creat|fstream|ifstream|ofstream)[[:space:]]*\('
for folder in "${RULES[@]}"; do
  [ -d "$root/$folder" ] || continue
  while IFS= read -r hit; do
    echo "${hit#"$root"/}: a rules folder touches a file; the top of the program does that" >&2
    status=1
  done < <(grep -rnE --include='*.h' --include='*.cpp' "$file_headers|$file_calls" "$root/$folder" |
           grep -vE '^[^:]*:[0-9]+:[[:space:]]*//')
done

[ $status -eq 0 ] && echo "layers: no include runs upward or sideways (${LAYERS[*]}); no rules folder touches a file"
exit $status
