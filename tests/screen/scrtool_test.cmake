# scrtool on a real snapshot: its readable form compares equal to the snapshot,
# and one changed character and one changed attribute are each reported by cell.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/dir ${WORK}/snaps)
file(WRITE ${WORK}/s.script "# just the exit screen\n")
execute_process(COMMAND ${LV} --dir ${WORK}/dir --play ${WORK}/s.script --snap-dir ${WORK}/snaps -- -H
                RESULT_VARIABLE rc)
set(scr ${WORK}/snaps/exit.SCR)
if(NOT EXISTS ${scr})
    message(FATAL_ERROR "lv wrote no exit.SCR (${rc})")
endif()
execute_process(COMMAND ${SCRTOOL} show ${scr} OUTPUT_FILE ${WORK}/same.txt RESULT_VARIABLE rc)
execute_process(COMMAND ${SCRTOOL} compare ${scr} ${WORK}/same.txt RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "a snapshot differs from its own text form:\n${out}")
endif()

file(STRINGS ${WORK}/same.txt lines ENCODING UTF-8)
# line 0 header, 1 "text", 2.. rows: put a '☺' into row 0, column 0
list(GET lines 2 row0)
string(SUBSTRING "${row0}" 2 -1 rest)
list(GET lines 0 header)
string(REGEX MATCH "x([0-9]+)" _ "${header}")
set(rows ${CMAKE_MATCH_1})
math(EXPR attrRow0 "${rows} + 3")
list(GET lines ${attrRow0} arow)
string(SUBSTRING "${arow}" 2 -1 arest)

macro(expect_diff label newRow rowIndex want)
    set(changed ${lines})
    list(REMOVE_AT changed ${rowIndex})
    list(INSERT changed ${rowIndex} "${newRow}")
    list(JOIN changed "\n" text)
    file(WRITE ${WORK}/${label}.txt "${text}\n")
    execute_process(COMMAND ${SCRTOOL} compare ${scr} ${WORK}/${label}.txt
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 1 OR NOT out MATCHES "${want}")
        message(FATAL_ERROR "${label}: status ${rc}, output:\n${out}${err}\nwanted: ${want}")
    endif()
endmacro()

expect_diff(char "|☺${rest}" 2 "row 0 col 0: expected '☺' [(]01[)]")
# a legend letter of its own for the changed attribute
list(GET lines -1 legend)
list(REMOVE_AT lines -1)
list(APPEND lines "${legend} Z=C3")
expect_diff(attr "|Z${arest}" ${attrRow0} "row 0 col 0: expected .* attr C3, got .* attr")
