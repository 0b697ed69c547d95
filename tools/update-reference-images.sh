#!/usr/bin/env bash
# Regenerates the reference pictures of the end-to-end tests
# (tests/e2e/reference/*.ppm) from the program as it is now: the same test
# cases that compare them, told to write instead (the program's clock
# stands still in both, so the pictures do not depend on the machine's
# speed). Run it after a deliberate change of the picture (the shaders, the
# scene) and look at the results before committing them. Without an X
# display it runs in a private Xvfb.
set -euo pipefail
# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
build_preset tests vaporvale e2e_tests
use_xvfb_without_display update-reference-images

mkdir -p tests/e2e/reference
VAPORVALE_UPDATE_REFERENCES=1 build/tests/e2e/e2e_tests \
  --gtest_filter='FixedViews/ReferenceImageTest.*'
