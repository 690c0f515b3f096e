# End-to-end check of the headless host: build the sample game, run it for a few ticks and look
# at what was written. Called by ctest with SAMPLE_GAME, RUN and WORK set.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${SAMPLE_GAME} ${WORK}/game RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "corvale-sample-game failed: ${made}")
endif()
execute_process(COMMAND ${RUN} --game ${WORK}/game --save ${WORK}/save --frames 30 --step 0.02
                        --png 0,30 --out ${WORK}/out --quiet
                RESULT_VARIABLE ran ERROR_VARIABLE errors)
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "corvale-run failed (${ran}): ${errors}")
endif()
foreach(name frame-000000.png frame-000030.png audio.wav log.txt state.json debug.json)
  if(NOT EXISTS ${WORK}/out/${name})
    message(FATAL_ERROR "corvale-run did not write ${name}")
  endif()
endforeach()
file(READ ${WORK}/out/log.txt log)
if(NOT log MATCHES "Corvale started \\(640x480, ")
  message(FATAL_ERROR "unexpected log: ${log}")
endif()
file(SIZE ${WORK}/out/audio.wav wav_size)
# 30 ticks of 20 ms at 48 kHz: 28,800 stereo frames of 4 bytes after the 44-byte header.
if(NOT wav_size EQUAL 115244)
  message(FATAL_ERROR "audio.wav has ${wav_size} bytes")
endif()
# Past the logo and the opening the title starts its music: the audio written is no longer
# silence.
execute_process(COMMAND ${RUN} --game ${WORK}/game --save ${WORK}/save3 --frames 60 --step 0.02
                        --out ${WORK}/out3 --quiet
                RESULT_VARIABLE ran ERROR_VARIABLE errors)
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "corvale-run failed (${ran}): ${errors}")
endif()
file(READ ${WORK}/out3/audio.wav samples OFFSET 44 HEX)
if(NOT samples MATCHES "[1-9a-f]")
  message(FATAL_ERROR "audio.wav holds only silence after the title")
endif()
# Played through with its scripted input up to its return to the title: the title's new game,
# the wipe onto the background, the named message, the save the story offers, a line on, the
# load back to the saved line, the line again, the second choice reaching its case, the end and
# back on the title.
execute_process(COMMAND ${RUN} --game ${WORK}/game --save ${WORK}/save --frames 355 --png 70,110
                        --input ${WORK}/game/sample-input.txt --out ${WORK}/played --quiet --no-audio
                RESULT_VARIABLE ran ERROR_VARIABLE errors)
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "corvale-run with input failed (${ran}): ${errors}")
endif()
file(READ ${WORK}/played/log.txt log)
if(NOT log MATCHES "sample: wipe.*sample: first message.*sample: save here.*sample: second message.*sample: choice.*sample: chose the fire.*sample: end")
  message(FATAL_ERROR "the scripted run did not play the story through: ${log}")
endif()
# Each step is logged twice, plain and as "[debug] ..."; the line after the save ran twice, the
# second time after the load.
if(NOT log MATCHES "\\[debug\\] sample: after the save.*\\[debug\\] sample: after the save.*\\[debug\\] sample: second message")
  message(FATAL_ERROR "the load did not bring the story back before the line after the save: ${log}")
endif()
if(log MATCHES "chose the river")
  message(FATAL_ERROR "the click on the second choice took the first: ${log}")
endif()
if(log MATCHES "Failed to (save|load) slot")
  message(FATAL_ERROR "a slot failed: ${log}")
endif()
file(READ ${WORK}/played/debug.json debug)
string(JSON mode_name GET "${debug}" mode_name)
string(JSON end_count GET "${debug}" engineSpecific scriptEndCount)
if(NOT mode_name STREQUAL "title" OR NOT end_count EQUAL 1)
  message(FATAL_ERROR "after the end: screen ${mode_name}, ends ${end_count}")
endif()
# Plays the scripted input from an empty save folder up to `ticks`; sets `debug` to the debug
# document then, `mode_name` to its screen and `log` to the run's log.
function(play_to ticks)
  file(REMOVE_RECURSE ${WORK}/play-save)
  execute_process(COMMAND ${RUN} --game ${WORK}/game --save ${WORK}/play-save --frames ${ticks}
                          --input ${WORK}/game/sample-input.txt --out ${WORK}/play --quiet --no-audio
                  RESULT_VARIABLE ran ERROR_VARIABLE errors)
  if(NOT ran EQUAL 0)
    message(FATAL_ERROR "corvale-run to tick ${ticks} failed (${ran}): ${errors}")
  endif()
  file(READ ${WORK}/play/debug.json doc)
  string(JSON mode GET "${doc}" mode_name)
  file(READ ${WORK}/play/log.txt text)
  set(debug "${doc}" PARENT_SCOPE)
  set(mode_name "${mode}" PARENT_SCOPE)
  set(log "${text}" PARENT_SCOPE)
endfunction()
# The save: the story opens the save screen with no slot written yet; the first slot, with the
# typed comment, is in the save folder once the screen has gone back to the story.
set(slot ${WORK}/play-save/sav/data0.sav)
play_to(162)
if(NOT mode_name STREQUAL "save" OR EXISTS ${slot})
  message(FATAL_ERROR "at tick 162: screen ${mode_name}, slot written before the save: ${slot}")
endif()
play_to(180)
if(NOT mode_name STREQUAL "printmessage" OR NOT EXISTS ${slot})
  message(FATAL_ERROR "after the save: screen ${mode_name}, no ${slot}")
endif()
file(STRINGS ${slot} comment REGEX "Evening in the field")
if(NOT comment)
  message(FATAL_ERROR "the slot does not hold the typed comment")
endif()
string(JSON saved_at GET "${debug}" engineSpecific pc)
# The load: a line further on, the system menu's load screen; the slot brings the story back to
# where it was saved, before the line after the save, which so far has run once.
play_to(225)
string(JSON moved_to GET "${debug}" engineSpecific pc)
if(NOT mode_name STREQUAL "load" OR moved_to EQUAL saved_at)
  message(FATAL_ERROR "at tick 225: screen ${mode_name}, story at ${moved_to} (saved at ${saved_at})")
endif()
play_to(245)
string(JSON loaded_at GET "${debug}" engineSpecific pc)
if(NOT mode_name STREQUAL "printmessage" OR NOT loaded_at EQUAL saved_at)
  message(FATAL_ERROR "after the load: screen ${mode_name}, story at ${loaded_at}, saved at ${saved_at}")
endif()
if(NOT log MATCHES "sample: save here.*sample: after the save" OR
   log MATCHES "\\[debug\\] sample: after the save.*\\[debug\\] sample: after the save")
  message(FATAL_ERROR "the load did not come back before the line after the save: ${log}")
endif()
# From the title the input goes on through the galleries: each row is the tick a run stops at and
# the screen it must show then (the extras menu, the picture gallery's characters, its page, the
# viewer, Esc back through them, the scene replay's characters and films), and last the story
# that the replay of the seen film started again.
foreach(row "375 omake" "405 selectcgchara" "435 selectcg" "465 printcg" "495 selectcg" "525 selectcgchara"
            "555 omake" "585 selectscenechara" "615 selectscene" "705 printmessage")
  string(REPLACE " " ";" row "${row}")
  list(GET row 0 ticks)
  list(GET row 1 screen)
  play_to(${ticks})
  if(NOT mode_name STREQUAL screen)
    message(FATAL_ERROR "at tick ${ticks} the screen is ${mode_name}, not ${screen}")
  endif()
endforeach()
if(NOT log MATCHES "sample: end.*sample: wipe.*sample: first message")
  message(FATAL_ERROR "the scene replay did not start the story again: ${log}")
endif()
# A missing game folder makes the host fail with the library's last error.
execute_process(COMMAND ${RUN} --game ${WORK}/missing --out ${WORK}/out2 --quiet
                RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed EQUAL 0 OR NOT errors MATCHES "invalid game root")
  message(FATAL_ERROR "a missing game folder did not fail: ${failed} ${errors}")
endif()
# A scripted stop ends the run successfully: the library shuts the game down and answers -1 to
# every later tick, which is the stop, not a failure.
file(WRITE ${WORK}/stop.txt "3 click 10 10\n5 stop\n")
execute_process(COMMAND ${RUN} --game ${WORK}/game --save ${WORK}/save --frames 30 --input ${WORK}/stop.txt
                        --out ${WORK}/out3 --no-audio --quiet
                RESULT_VARIABLE stopped ERROR_VARIABLE errors)
if(NOT stopped EQUAL 0)
  message(FATAL_ERROR "a scripted stop failed the run (${stopped}): ${errors}")
endif()
# Numbers of the input file outside the range of their field are refused, not converted.
foreach(line "2 key 4294967296 down" "2 pointer 1e39 0" "2 wheel -1e300" "2 command 1 2147483648"
             "2 event -1" "2 event 4294967296")
  file(WRITE ${WORK}/bad.txt "${line}\n")
  execute_process(COMMAND ${RUN} --game ${WORK}/game --save ${WORK}/save --frames 3 --input ${WORK}/bad.txt
                          --out ${WORK}/out4 --no-audio --quiet
                  RESULT_VARIABLE refused ERROR_VARIABLE errors)
  if(NOT refused EQUAL 1 OR NOT errors MATCHES "input line 1: expected")
    message(FATAL_ERROR "'${line}' was not refused: ${refused} ${errors}")
  endif()
endforeach()
# Mid-wipe the circle has opened onto the background: the frame differs from the finished
# wipe's, which shows the whole background under the message window.
file(SHA256 ${WORK}/played/frame-000070.png mid_wipe)
file(SHA256 ${WORK}/played/frame-000110.png after_wipe)
if(mid_wipe STREQUAL after_wipe)
  message(FATAL_ERROR "the wipe's middle frame equals the frame after it")
endif()
# An argument that looks like an option prints the usage (a request for it succeeds, anything
# else fails) and writes no game into a folder of that name.
foreach(row "--help 0" "-h 0" "--bogus 2" "- 2")
  string(REPLACE " " ";" row "${row}")
  list(GET row 0 arg)
  list(GET row 1 expected)
  execute_process(COMMAND ${SAMPLE_GAME} ${arg} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL expected OR EXISTS ${WORK}/${arg} OR NOT "${out}${err}" MATCHES "usage: corvale-sample-game DIR")
    message(FATAL_ERROR "corvale-sample-game ${arg}: exit ${code}, output '${out}${err}'")
  endif()
endforeach()
