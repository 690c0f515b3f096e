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
# Past the logo and the opening the title starts its music and decides with its system sound:
# the audio written is no longer silence.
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
# A missing game folder makes the host fail with the library's last error.
execute_process(COMMAND ${RUN} --game ${WORK}/missing --out ${WORK}/out2 --quiet
                RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed EQUAL 0 OR NOT errors MATCHES "invalid game root")
  message(FATAL_ERROR "a missing game folder did not fail: ${failed} ${errors}")
endif()
