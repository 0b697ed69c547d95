# The checked builds, each chosen by a preset (CMakePresets.json):
#   VAPORVALE_SANITIZERS  AddressSanitizer, leak checks included, and
#                         UndefinedBehaviorSanitizer over everything built
#   VAPORVALE_THREAD_SANITIZER  ThreadSanitizer over everything built (it
#                         cannot be combined with AddressSanitizer)
#   VAPORVALE_FUZZERS     the libFuzzer targets of fuzz/ (clang), with the
#                         same sanitizers as VAPORVALE_SANITIZERS
option(VAPORVALE_SANITIZERS "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VAPORVALE_THREAD_SANITIZER "Build with ThreadSanitizer" OFF)
option(VAPORVALE_FUZZERS "Build the libFuzzer targets of fuzz/ (needs clang)" OFF)

if(VAPORVALE_THREAD_SANITIZER AND (VAPORVALE_SANITIZERS OR VAPORVALE_FUZZERS))
  message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer: use the tsan preset alone")
endif()

if(VAPORVALE_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz targets need clang (libFuzzer): use the fuzz preset")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(VAPORVALE_SANITIZERS OR VAPORVALE_FUZZERS)
  # -O1 keeps the sanitized start-up (terrain and cloud volume) quick while
  # every check stays in; the presets build these as Debug, so assertions
  # stay on as well.
  add_compile_options(-O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VAPORVALE_THREAD_SANITIZER)
  # -O1 as above; the terrain kernels run on several threads, which is what
  # ThreadSanitizer is here to watch.
  add_compile_options(-O1 -fno-omit-frame-pointer -fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()

# The sanitizers' run-time options for everything ctest starts, the test
# listing included.
if(VAPORVALE_SANITIZERS AND BUILD_TESTING)
  # libglvnd and Mesa unload their drivers when the display closes, before the
  # leak check at exit; a block allocated there would then be reported with
  # "<unknown module>" frames that no suppression can name. Preloaded
  # libraries are never unloaded, so Mesa's frames keep their names.
  set(preload)
  foreach(library libGLX_mesa.so.0 dri/swrast_dri.so)
    set(path "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/${library}")
    if(EXISTS "${path}")
      list(APPEND preload "${path}")
    endif()
  endforeach()
  string(JOIN " " SANITIZER_PRELOAD ${preload})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/sanitizer_environment.cmake.in sanitizer_environment.cmake @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/sanitizer_environment.cmake)
endif()

if(VAPORVALE_THREAD_SANITIZER AND BUILD_TESTING)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/thread_sanitizer_environment.cmake.in
                 thread_sanitizer_environment.cmake @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
               ${CMAKE_CURRENT_BINARY_DIR}/thread_sanitizer_environment.cmake)
endif()
