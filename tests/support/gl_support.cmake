# OpenGL test support: one context per binary and a log of the engine's
# OpenGL calls. Binaries link gl_test_main instead of gtest_main.
set(QEL_WRAPPED_GL_FUNCTIONS
  glEnable glDisable glDepthMask glBlendFunc glPolygonMode glBindTexture
  glGenTextures glDeleteTextures glTexParameteri glTexImage1D glTexImage2D
  glClear glViewport glDrawArrays glDrawElements glFlush)
list(TRANSFORM QEL_WRAPPED_GL_FUNCTIONS PREPEND "LINKER:--wrap=")

add_library(gl_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gl_call_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gl_test_context.cpp)
target_link_libraries(gl_test_support PUBLIC GLEW::GLEW OpenGL::GL GLUT::GLUT)
target_link_options(gl_test_support INTERFACE ${QEL_WRAPPED_GL_FUNCTIONS})

add_library(gl_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/gl_test_main.cpp)
target_link_libraries(gl_test_main PUBLIC gl_test_support GTest::gtest)
