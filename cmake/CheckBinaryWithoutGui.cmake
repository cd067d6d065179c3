# Run as a script (cmake -DBINARY=<file> -P CheckBinaryWithoutGui.cmake): fails
# when the built program asks the loader for GTK, GDK or WebKit. The layer
# table guards the libraries; this guards a program that links a toolkit of
# its own beside them.
find_program(READELF readelf REQUIRED)
execute_process(COMMAND ${READELF} --dynamic ${BINARY}
                OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot read ${BINARY}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dynamic}")
set(gui "")
foreach(lib IN LISTS needed)
  if(lib MATCHES "lib(gtk|gdk|webkit|javascriptcore)")
    string(REGEX REPLACE "Shared library: \\[(.*)\\]" "\\1" name "${lib}")
    list(APPEND gui "${name}")
  endif()
endforeach()
if(gui)
  string(REPLACE ";" ", " text "${gui}")
  # The verdict opens the message and the path has a line of its own: CMake
  # wraps a message's paragraphs at a fixed width, so a path written before
  # the verdict would move where its words break, by the path's length.
  message(FATAL_ERROR "loads a GUI toolkit: ${text}\n  ${BINARY}")
endif()
