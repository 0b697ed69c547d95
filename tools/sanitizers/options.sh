# shellcheck shell=bash
# Sourced by tools/test-sanitizers.sh: the run-time options of the
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer build.

sanitizer_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# allocator_may_return_null: a failed malloc returns null as in a normal build;
#   the out-of-memory tests ask for impossible sizes on purpose.
# check_initialization_order, strict_init_order: a static that reads another
#   translation unit's static before it is constructed is an error.
# detect_stack_use_after_return: stack frames outlive their function in a
#   fake stack, so a pointer into a returned frame is caught.
# verify_asan_link_order=0: the Mesa libraries below are preloaded ahead of
#   the sanitizer runtime, which the programs load themselves.
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:verify_asan_link_order=0"
export LSAN_OPTIONS="suppressions=$sanitizer_dir/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# libglvnd and Mesa unload their drivers when the display closes, before the
# leak check at exit; a block allocated there would then be reported with
# "<unknown module>" frames that no suppression can name. Preloaded libraries
# are never unloaded, so Mesa's frames keep their names.
preload=()
multiarch="$(gcc -print-multiarch)"
for library in "/usr/lib/$multiarch/libGLX_mesa.so.0" "/usr/lib/$multiarch/dri/swrast_dri.so"; do
  if [[ -e "$library" ]]; then
    preload+=("$library")
  fi
done
if [[ ${#preload[@]} -gt 0 ]]; then
  export SANITIZER_PRELOAD="${preload[*]}"
fi
