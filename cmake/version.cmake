# The project version as a header, so that --version output and the package
# agree with project() without the number being written twice.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${PROJECT_BINARY_DIR}/generated/version.h @ONLY)
add_library(qel_version INTERFACE)
target_include_directories(qel_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
