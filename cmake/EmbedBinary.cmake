# cmake -DIN=file -DOUT=file.cpp -DNAME=symbol -P EmbedBinary.cmake
# Writes the bytes of IN as Korvel::EmbeddedFontData::NAME and NAMESize.
file(READ "${IN}" _hex HEX)
string(LENGTH "${_hex}" _length)
math(EXPR _bytes "${_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _body "${_hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" _body "${_body}")
file(WRITE "${OUT}.tmp"
  "// Generated from ${IN}; do not edit.\n#include <cstddef>\nnamespace Korvel::EmbeddedFontData\n{\n"
  "extern const unsigned char ${NAME}[];\nextern const std::size_t ${NAME}Size;\n"
  "alignas (16) const unsigned char ${NAME}[] = {\n${_body}};\n"
  "const std::size_t ${NAME}Size = ${_bytes};\n}\n")
file(RENAME "${OUT}.tmp" "${OUT}")
