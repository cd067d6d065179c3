# The application executable, built into the build root where scripts/run finds it.
add_executable(tessarvolde ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(tessarvolde PRIVATE tv_ui)
set_target_properties(tessarvolde PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# `cmake --install <build> --prefix R` makes R an install root: the program,
# the render helper beside it, and the marker by which the program knows it
# runs from an install (and may update it).
install(TARGETS tessarvolde RUNTIME DESTINATION bin)
if(TARGET tessarvolde-render-helper)
  install(TARGETS tessarvolde-render-helper RUNTIME DESTINATION bin)
endif()
# The face detector's module, where the program looks in an install
# (media/analysis/face_module.h).
install(TARGETS tessarvolde-face-cascade LIBRARY DESTINATION lib/tessarvolde)
install(FILES ${PROJECT_SOURCE_DIR}/assets/install/install-root DESTINATION share/tessarvolde)
# The icon the desktop entry names.
install(FILES ${PROJECT_SOURCE_DIR}/assets/desktop/tessarvolde.svg
        DESTINATION share/icons/hicolor/scalable/apps)
# The interface font's licence travels with the font embedded in the program.
install(FILES ${PROJECT_SOURCE_DIR}/assets/fonts/LICENSE-Inter.txt DESTINATION share/tessarvolde)
