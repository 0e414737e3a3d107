# cmake -DIN=<file> -DOUT=<source> -DNAME=<symbol> -P EmbedFile.cmake: writes a C++ source holding the file's
# bytes as `const unsigned char NAME[]` and `const unsigned long NAME_size`.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT} "// Made from ${IN} by cmake/EmbedFile.cmake.\nextern const unsigned char ${NAME}[];\nextern const unsigned long ${NAME}_size;\nconst unsigned char ${NAME}[] = {${bytes}};\nconst unsigned long ${NAME}_size = sizeof ${NAME};\n")
