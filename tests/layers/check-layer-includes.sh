#!/usr/bin/env bash
# Each layer's library sees only its own headers and those of the layers
# below it. This preprocesses one include at a time with a layer's own
# include path (written by CMake into LAYERS/<library>.includes, with its definitions
# beside it) and checks
# that what is below is found and what is above is not, so that a lower
# layer including a higher one fails to build.
#   check-layer-includes.sh COMPILER LAYERS_FOLDER
set -uo pipefail
compiler="$1"
layers="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
# library             header                                    expected
while read -r library header expected; do
    [ -z "$library" ] && continue
    mapfile -t folders <"$layers/$library.includes"
    mapfile -t definitions <"$layers/$library.definitions"
    flags=()
    for folder in "${folders[@]}"; do
        [ -n "$folder" ] && flags+=("-I$folder")
    done
    for definition in "${definitions[@]}"; do
        [ -n "$definition" ] && flags+=("-D$definition")
    done
    printf '#include "%s"\n' "$header" >"$work/probe.cpp"
    if "$compiler" -std=c++20 -E "${flags[@]}" "$work/probe.cpp" -o /dev/null 2>"$work/errors"; then
        found=found
    elif grep -q "No such file\|file not found" "$work/errors"; then
        found=refused
    else
        echo "FAILED: $library including $header did not preprocess: $(head -3 "$work/errors")"
        failures=$((failures + 1))
        continue
    fi
    if [ "$found" = "$expected" ]; then
        echo "ok: $library: $header $found"
    else
        echo "FAILED: $library: $header $found, expected $expected"
        failures=$((failures + 1))
    fi
done <<'TABLE'
ordo_io               vocabulary/Vocabulary.h                   refused
ordo_io               platform/MidiPorts.h                      refused
ordo_vocabulary       io/PlainDecimal.h                         refused
ordo_platform         io/PlainDecimal.h                         found
ordo_platform         upgrader/ProductId.h                      refused
ordo_upgrader         platform/MidiPorts.h                      found
ordo_upgrader         model/MiraProX.h                          refused
ordo_upgrader         upgrader/pages/FirmwareUpgradeComponent.h refused
ordo_model            upgrader/ProductId.h                      found
ordo_model            vocabulary/Vocabulary.h                   found
ordo_model            editor/ContentComponent.h                 refused
ordo_model            app/MainWindow.h                          refused
ordo_upgrader_pages   upgrader/MidiInputHandler.h               found
ordo_upgrader_pages   editor/ContentComponent.h                 refused
ordo_upgrader_pages   app/AboutComponent.h                      refused
ordo_editor_ui        upgrader/pages/FirmwareUpgradeComponent.h found
ordo_editor_ui        model/MiraProX.h                          found
ordo_editor_ui        app/AboutComponent.h                      refused
ordo_app              editor/ContentComponent.h                 found
TABLE

[ "$failures" -eq 0 ]
