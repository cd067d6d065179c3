# The application executable, built into the build root where scripts/run finds it.
add_executable(tessarvolde ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(tessarvolde PRIVATE tv_ui)
set_target_properties(tessarvolde PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
