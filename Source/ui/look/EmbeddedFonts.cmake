# The four faces compiled into korvel_ui_look from Debian's font files (fonts-inter, fonts-dseg,
# installed by Tools/install-deps.sh): the program reads no font file at run time.
set(_korvel_faces
  "InterRegular=/usr/share/fonts/opentype/inter/Inter-Regular.otf"
  "InterBold=/usr/share/fonts/opentype/inter/Inter-Bold.otf"
  "InterItalic=/usr/share/fonts/opentype/inter/Inter-Italic.otf"
  "DigitalClock=/usr/share/fonts/truetype/dseg/DSEG7Classic-Regular.ttf")
set(_korvel_face_sources)
foreach(_face IN LISTS _korvel_faces)
  string(REPLACE "=" ";" _pair "${_face}")
  list(GET _pair 0 _name)
  list(GET _pair 1 _file)
  if(NOT EXISTS "${_file}")
    message(FATAL_ERROR "${_file} is missing: install fonts-inter and fonts-dseg (Tools/install-deps.sh)")
  endif()
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/embedded_fonts/${_name}.cpp")
  add_custom_command(
    OUTPUT "${_out}"
    COMMAND ${CMAKE_COMMAND} "-DIN=${_file}" "-DOUT=${_out}" "-DNAME=${_name}"
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedBinary.cmake"
    DEPENDS "${_file}" "${PROJECT_SOURCE_DIR}/cmake/EmbedBinary.cmake"
    COMMENT "Embedding ${_name}"
    VERBATIM)
  list(APPEND _korvel_face_sources "${_out}")
endforeach()
target_sources(korvel_ui_look PRIVATE ${_korvel_face_sources})
# The fonts' licence texts, shipped in every bundle's Resources with the installed data.
set(KORVEL_FONT_LICENCES
  "/usr/share/doc/fonts-inter/copyright=Inter OFL.txt"
  "/usr/share/doc/fonts-dseg/copyright=DSEG OFL.txt"
  CACHE INTERNAL "")
