# Copies the WebGPU library of the runtime folder beside a binary, where the GPU trainer's
# loader looks first. Without a runtime (a build with no GPU, or before it is installed)
# nothing is copied and the trainer says the library is missing. Run with
#   cmake -DSOURCE=<runtime folder> -DDESTINATION=<folder> -P copy_webgpu_library.cmake
set(_library "${SOURCE}/libwebgpu_wrapper.so")
if(NOT EXISTS "${_library}")
  return()
endif()
# The runtime folder links to the library: the bundle gets the file itself.
file(REAL_PATH "${_library}" _file)
file(MAKE_DIRECTORY "${DESTINATION}")
file(COPY_FILE "${_file}" "${DESTINATION}/libwebgpu_wrapper.so" ONLY_IF_DIFFERENT)
