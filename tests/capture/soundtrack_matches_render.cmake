# The capture's soundtrack is the song exactly as tarvo-xm renders it by the demo's rules,
# sample for sample.
set(dir ${WORK}/capture-soundtrack)
file(REMOVE_RECURSE ${dir})
execute_process(COMMAND ${CAPTURE} --out ${dir} --fps 30 --seconds 2 --frames 0
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tarvo-capture failed: ${rc}")
endif()
execute_process(COMMAND ${XM} render ${SONG} ${dir}/render.wav --seconds 2 --rules demo
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tarvo-xm render failed: ${rc}")
endif()
file(SHA256 ${dir}/soundtrack.wav captured)
file(SHA256 ${dir}/render.wav rendered)
if(NOT captured STREQUAL rendered)
  message(FATAL_ERROR "the soundtrack differs from tarvo-xm's render")
endif()
if(NOT EXISTS ${dir}/frame-000000.png)
  message(FATAL_ERROR "frame 0 was not written")
endif()
