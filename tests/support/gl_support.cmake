# OpenGL test support: one context per binary and a log of the engine's
# OpenGL calls. Binaries link gl_test_main instead of gtest_main.

# The linker wraps the OpenGL 1.1 functions that gl_recorded_functions.inc
# lists, the same list the recording wrappers are made from.
set(recorded_functions ${CMAKE_CURRENT_LIST_DIR}/gl_recorded_functions.inc)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${recorded_functions})
file(STRINGS ${recorded_functions} QEL_WRAPPED_GL_FUNCTIONS REGEX "^QEL_WRAP_GL\\(")
list(TRANSFORM QEL_WRAPPED_GL_FUNCTIONS REPLACE "^QEL_WRAP_GL\\([^,]*, *([A-Za-z0-9_]+),.*$" "LINKER:--wrap=\\1")

add_library(gl_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gl_call_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gl_test_context.cpp)
target_link_libraries(gl_test_support PUBLIC GLEW::GLEW OpenGL::GL GLUT::GLUT)
target_link_options(gl_test_support INTERFACE ${QEL_WRAPPED_GL_FUNCTIONS})

add_library(gl_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/gl_test_main.cpp)
target_link_libraries(gl_test_main PUBLIC gl_test_support GTest::gtest)
