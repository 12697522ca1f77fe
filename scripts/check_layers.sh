#!/usr/bin/env bash
# Fails when the libraries' layering breaks, and lists each break:
#   - the link graph of the libraries (target_link_libraries in each folder's CMakeLists.txt) has a
#     cycle;
#   - a library includes a folder above it (runtime including compiler/, cli/, display/, ...;
#     display including io/ or engine3d/ beyond its services header);
#   - an OS or third-party library header is included outside platform/.
# Usage: check_layers.sh [ROOT]   (default: this repository)
#        check_layers.sh --self-test   (plants each kind of break in a small tree and expects it found)
set -uo pipefail

# The folders that build the system's libraries (tests, tools, fuzz and bench are users of them).
library_folders=(platform runtime io display engine3d models collision audio music compiler cli editor app)

# Folder -> the folders it must not include (a pattern of include paths).
declare -A forbidden=(
  [platform]='^(runtime|compiler|cli|display|io|editor|engine3d|models|collision|audio|music|app)/'
  [runtime]='^(compiler|cli|display|io|editor|engine3d|models|collision|audio|music|app)/'
  [io]='^(compiler|cli|display|editor|engine3d|app)/'
  [display]='^(io/|engine3d/(?!engine3d_services\.h)|compiler/|cli/|editor/|app/)'
  [compiler]='^(cli|display|io|editor|engine3d|app)/'
  [cli]='^(editor|app)/'
  [editor]='^(cli|app)/'
  # The MPEG audio decoder stands alone: nothing of the engine or the runtime, only the byte reader
  # and the processor's features.
  [audio/mpeg]='^(?!audio/mpeg/|platform/byte_reader\.h$|platform/processor_features\.h$)'
)
os_headers='^\s*#\s*include\s*<(SDL|ft2build|png\.h|jpeglib|tiffio|libav|dlfcn|sys/|unistd|fcntl|dirent)'

check_tree() {
  local root="$1" failures=0
  cd "$root" || return 2

  # The link graph: an edge from each qm_ library to each qm_ library it links. tsort names a loop.
  local edges
  edges="$(for folder in "${library_folders[@]}"; do
             [ -f "$folder/CMakeLists.txt" ] || continue
             tr '\n' ' ' < "$folder/CMakeLists.txt" | grep -oP 'target_link_libraries\(\s*\K[^)]*' |
               while read -r target scope rest; do
                 [[ "$target" == qm_* ]] || continue
                 for dependency in $scope $rest; do
                   [[ "$dependency" == qm_* && "$dependency" != "$target" ]] && echo "$dependency $target"
                 done
               done
           done)"
  local loop
  loop="$(tsort <<< "$edges" 2>&1 >/dev/null | grep -v 'input contains a loop' | sed 's/^tsort: //')"
  if [ -n "$loop" ]; then
    echo "check_layers: the library graph has a cycle through:" $loop
    failures=1
  fi

  # Includes of a folder above.
  local folder
  for folder in "${!forbidden[@]}"; do
    [ -d "$folder" ] || continue
    local hits
    hits="$(grep -rnP --include='*.h' --include='*.cpp' --include='*.c' \
              '^\s*#\s*include\s*"\K[^"]+' "$folder" |
            while IFS=: read -r file line text; do
              local path
              path="$(grep -oP '#\s*include\s*"\K[^"]+' <<< "$text")"
              grep -qP "${forbidden[$folder]}" <<< "$path" && echo "$file:$line: $folder includes $path"
            done)"
    if [ -n "$hits" ]; then
      echo "$hits"
      failures=1
    fi
  done

  # OS and third-party library headers outside platform/.
  local others=()
  for folder in "${library_folders[@]}"; do
    [ "$folder" != platform ] && [ -d "$folder" ] && others+=("$folder")
  done
  if [ ${#others[@]} -gt 0 ]; then
    local headers
    headers="$(grep -rnP --include='*.h' --include='*.cpp' --include='*.c' "$os_headers" "${others[@]}")"
    if [ -n "$headers" ]; then
      sed 's/$/   (an OS or library header outside platform\/)/' <<< "$headers"
      failures=1
    fi
  fi

  [ "$failures" -eq 0 ] && echo "check_layers: the layers hold"
  return "$failures"
}

# A small clean tree, then one planted break of each kind in a copy of it: each must be found.
self_test() {
  local scratch
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' RETURN
  local clean="$scratch/clean"
  mkdir -p "$clean"/{platform,runtime,display,engine3d,compiler}
  echo 'target_link_libraries(qm_runtime PUBLIC qm_platform)' > "$clean/runtime/CMakeLists.txt"
  echo 'target_link_libraries(qm_display PUBLIC qm_runtime qm_platform)' > "$clean/display/CMakeLists.txt"
  echo 'target_link_libraries(qm_engine3d PUBLIC qm_display)' > "$clean/engine3d/CMakeLists.txt"
  echo 'target_link_libraries(qm_compiler PUBLIC qm_runtime)' > "$clean/compiler/CMakeLists.txt"
  printf '#include <unistd.h>\n' > "$clean/platform/files.cpp"
  printf '#include "platform/files.h"\n' > "$clean/runtime/run.cpp"
  printf '#include "runtime/run.h"\n#include "engine3d/engine3d_services.h"\n' > "$clean/display/draw.cpp"
  printf '#include "runtime/run.h"\n' > "$clean/compiler/compile.cpp"

  local passed=0 failed=0
  if (check_tree "$clean" >/dev/null); then passed=$((passed + 1)); else
    echo "self-test: the clean tree was refused"; failed=$((failed + 1)); fi

  local plants=(
    "cycle|echo 'target_link_libraries(qm_platform PUBLIC qm_engine3d)' > platform/CMakeLists.txt"
    "runtime includes compiler|echo '#include \"compiler/parser.h\"' >> runtime/run.cpp"
    "display includes io|echo '#include \"io/input_state.h\"' >> display/draw.cpp"
    "display includes engine3d internals|echo '#include \"engine3d/engine_tables.h\"' >> display/draw.cpp"
    "SDL outside platform|echo '#include <SDL2/SDL.h>' >> display/draw.cpp"
    "dlfcn outside platform|echo '#  include <dlfcn.h>' >> runtime/run.cpp"
  )
  local plant name
  for plant in "${plants[@]}"; do
    name="${plant%%|*}"
    rm -rf "$scratch/planted" && cp -r "$clean" "$scratch/planted"
    (cd "$scratch/planted" && eval "${plant#*|}")
    if (check_tree "$scratch/planted" >/dev/null); then
      echo "self-test: not found: $name"; failed=$((failed + 1))
    else
      passed=$((passed + 1))
    fi
  done
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

if [ "${1:-}" = --self-test ]; then
  self_test
  exit $?
fi
check_tree "${1:-$(cd "$(dirname "$0")/.." && pwd)}"
