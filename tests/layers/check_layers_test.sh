#!/usr/bin/env bash
# scripts/check_layers.sh over small trees of one include each: every
# include that runs sideways or upward fails the check with the file and
# line named; every one that runs downward (or from tests/) passes.
#
#   bash tests/layers/check_layers_test.sh scripts/check_layers.sh
set -uo pipefail

check=${1:?usage: check_layers_test.sh CHECK_SCRIPT}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/check_layers_test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# verdict | the including file | its include line | files the tree also holds
# (fail: the include is named; new: the file, in a folder without a row)
cases=(
    'fail|tools/hostlib/driver_session.cpp|#include "tools/kovd/radio_service.h"|tools/kovd/radio_service.h'
    'fail|tools/hostlib/smeter_scale.h|#include <tools/kovd/radio_state.h>|tools/kovd/radio_state.h'
    'fail|tools/hostlib/smeter_scale.h|#include "link/cat_link.h"|link/cat_link.h'
    'fail|tools/hostlib/error_text.cpp|#include "kov_version.h"|'
    'fail|tools/wire/cat_frames.cpp|#include <kov_version.h>|'
    'fail|tools/wire/cat_frames.cpp|#include "tools/hostlib/record_layout.h"|tools/hostlib/record_layout.h'
    'fail|tools/wire/cat_frames.cpp|#include "interface/kov_driver.h"|interface/kov_driver.h'
    'fail|tools/radiosim/ft990_radio.cpp|#include "interface/kov_driver.h"|interface/kov_driver.h'
    'fail|tools/radiosim/ft990_radio.cpp|#include "ft990/ft990_encoding.h"|ft990/ft990_encoding.h'
    'fail|tools/radiosim/radio.h|#include "tools/hostlib/smeter_scale.h"|tools/hostlib/smeter_scale.h'
    'fail|tools/common/command_line.h|#include "tools/hostlib/error_text.h"|tools/hostlib/error_text.h'
    'fail|tools/kovhost/host_session.cpp|#include "tools/kovd/log.h"|tools/kovd/log.h'
    'fail|tools/kovd/radio_worker.cpp|#include "tools/kovhost/record_format.h"|tools/kovhost/record_format.h'
    'fail|tools/kovd/radio_worker.cpp|#include "tools/radiosim/line.h"|tools/radiosim/line.h'
    'fail|tools/kovd/radio_service.cpp|#include "tools/kovd/http/state_json.h"|tools/kovd/http/state_json.h'
    'fail|tools/kovd/ptt/ptt_line.cpp|#include "tools/kovd/rigctld/exchange.h"|tools/kovd/rigctld/exchange.h'
    'fail|tools/kovd/http/api_routes.cpp|#include "tools/kovd/rigctld/reply_text.h"|tools/kovd/rigctld/reply_text.h'
    'fail|tools/kovd/rigctld/server.cpp|#include "../http/request_guard.h"|tools/kovd/http/request_guard.h'
    'fail|tools/kovd/flrig/xml_rpc.cpp|#include "tools/kovd/http/json_api.h"|tools/kovd/http/json_api.h'
    'fail|tools/kovd/log.cpp|#include "tests/support/temp_folder.h"|tests/support/temp_folder.h'
    'fail|ft990/ft990_driver.cpp|#include "ft736r/ft736r_frequency.h"|ft736r/ft736r_frequency.h'
    'fail|ft736r/ft736r_driver.cpp|#include "tools/hostlib/record_layout.h"|tools/hostlib/record_layout.h'
    'fail|link/cat_request.cpp|#include "ft990/ft990_state.h"|ft990/ft990_state.h'
    'fail|interface/common_entry_points.cpp|#include "link/cat_link.h"|link/cat_link.h'
    'fail|platform/os2_linux.cpp|#include "interface/kov_driver.h"|interface/kov_driver.h'
    'fail|tools/kovd/link_keeper.cpp|#include "no_such_header.h"|'
    'fail|tools/kovd/link_keeper.cpp|#include "cmake/kov_version.h.in"|cmake/kov_version.h.in'
    'new|tools/kovdtool/main.cpp|#include <vector>|'
    'new|tools/loose.cpp|#include <vector>|'
    'new|util/helper.cpp|#include <vector>|'
    'new|loose.cpp|#include <vector>|'
    'pass|tests/hostlib/anything_test.cpp|#include "tools/kovd/radio_service.h"|tools/kovd/radio_service.h'
    'pass|bench/anything_bench.cpp|#include "tools/radiosim/line.h"|tools/radiosim/line.h'
    'pass|tools/kovd/main.cpp|#include "tools/kovd/http/http_server.h"|tools/kovd/http/http_server.h'
    'pass|tools/kovd/http/api_routes.cpp|#include "tools/kovd/radio_service.h"|tools/kovd/radio_service.h'
    'pass|tools/kovd/rigctld/server.cpp|#include "server.h"|tools/kovd/rigctld/server.h'
    'pass|tools/kovd/wire_watch.h|#include "tools/wire/cat_frames.h"|tools/wire/cat_frames.h'
    'pass|tools/kovd/radio_worker.cpp|#include "tools/kovd/ptt/ptt_line.h"|tools/kovd/ptt/ptt_line.h'
    'pass|tools/kovhost/main.cpp|#include "kov_version.h"|'
    'pass|tools/kovd/rigctld/radio_handlers.cpp|#include <kov_version.h>|'
    'pass|tools/radiosim/frame.h|#include "tools/wire/cat_frames.h"|tools/wire/cat_frames.h'
    'pass|tools/hostlib/record_layout.h|#include "interface/kov_driver.h"|interface/kov_driver.h'
    'pass|ft990/ft990_driver.cpp|#include "link/cat_link.h"|link/cat_link.h'
    'pass|link/cat_link.h|#include "platform/os2_services.h"|platform/os2_services.h'
    'pass|tools/hostlib/driver_module.cpp|#include <dlfcn.h>|'
)

failed=0
number=0
for entry in "${cases[@]}"; do
    IFS='|' read -r verdict file include others <<<"$entry"
    number=$((number + 1))
    tree="$scratch/case$number"
    mkdir -p "$tree/$(dirname "$file")"
    # Line 3 holds the include, so that the line named is the right one.
    printf '// case %d\n\n%s\n' "$number" "$include" >"$tree/$file"
    for other in $others; do
        mkdir -p "$tree/$(dirname "$other")"
        : >"$tree/$other"
    done
    output=$(bash "$check" "$tree" 2>&1)
    status=$?
    if [[ $verdict != pass ]]; then
        line=3
        [[ $verdict == new ]] && line=1
        if [[ $status -eq 0 ]]; then
            echo "FAIL: $file with $include passed the check"
            failed=$((failed + 1))
        elif [[ $output != *"$file:$line: "* ]]; then
            echo "FAIL: $file with $include failed without naming $file:$line:"
            echo "$output"
            failed=$((failed + 1))
        fi
    elif [[ $status -ne 0 ]]; then
        echo "FAIL: $file with $include failed the check:"
        echo "$output"
        failed=$((failed + 1))
    fi
done

echo "$number cases, $failed failed"
[[ $failed -eq 0 ]]
