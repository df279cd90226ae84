# Mirrors the installed-data tree into a binary's "Resources" folder. Run with
#   cmake -DSOURCE=<tree> -DDESTINATION=<folder> -P copy_installed_data.cmake
# file(COPY) keeps time stamps and skips files that are already there and the same age, so a
# build that changed no data copies nothing.
if(NOT IS_DIRECTORY "${SOURCE}")
  message(FATAL_ERROR "No installed-data tree at ${SOURCE}")
endif()
file(MAKE_DIRECTORY "${DESTINATION}")
file(GLOB _entries LIST_DIRECTORIES true "${SOURCE}/*")
if(_entries)
  file(COPY ${_entries} DESTINATION "${DESTINATION}")
endif()
