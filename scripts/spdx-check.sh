#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Lists the source files whose first lines carry no SPDX licence tag
# ("SPDX-License-Identifier: ..."); exits 1 when there is any.
#   scripts/spdx-check.sh
# Source files: C++ and C sources and headers, CMake files, shell and Python
# scripts and the manual page, tracked by git (the xboard plug-in entry has
# a fixed line layout and no room for a comment).
set -euo pipefail
cd "$(dirname "$0")/.."
missing=0
while IFS= read -r file; do
    if ! head -n 5 "$file" | grep -q 'SPDX-License-Identifier:'; then
        echo "no SPDX tag: $file"
        missing=$((missing + 1))
    fi
done < <(git ls-files -- '*.cpp' '*.h' '*.c' '*.cc' '*.hpp' 'CMakeLists.txt' '*.cmake' '*.sh' '*.py' \
             '.ci/run' 'doc/*.6.in')
[ "$missing" -eq 0 ] && echo "every source file has an SPDX tag" || { echo "$missing files without one"; exit 1; }
