# Writes a C++ source holding the bytes of each file as an array:
#   cmake -DOUTPUT=file.cpp -DFILES="a.png|b.jpg" -P EmbedFiles.cmake
# gives kvEmbedded_a[] and kvEmbedded_a_size (the file name's stem; characters
# that cannot stand in a C++ name become '_').
set(text "// Generated from the image files by cmake/EmbedFiles.cmake.\n#include <cstddef>\n\n")
string(REPLACE "|" ";" files "${FILES}")
foreach(file IN LISTS files)
  get_filename_component(stem ${file} NAME_WE)
  string(MAKE_C_IDENTIFIER ${stem} stem)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND text "extern const unsigned char kvEmbedded_${stem}[];\nconst unsigned char kvEmbedded_${stem}[] = {\n${bytes}};\n")
  string(APPEND text "extern const size_t kvEmbedded_${stem}_size;\nconst size_t kvEmbedded_${stem}_size = ${size};\n\n")
endforeach()
file(WRITE ${OUTPUT}.tmp "${text}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
