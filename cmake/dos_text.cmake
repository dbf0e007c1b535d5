# A text file for DOS: CR LF line ends, UTF-8 to code page 437 (iconv fails on
# a character the code page does not have, and so the build).
#   cmake -DIN=utf8.txt -DOUT=DOS.TXT -P dos_text.cmake
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT}.crlf "${text}")
execute_process(COMMAND iconv -f UTF-8 -t CP437 ${OUT}.crlf OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
file(REMOVE ${OUT}.crlf)
if(NOT rc EQUAL 0)
    file(REMOVE ${OUT})
    message(FATAL_ERROR "${IN}: not all of it is in code page 437")
endif()
