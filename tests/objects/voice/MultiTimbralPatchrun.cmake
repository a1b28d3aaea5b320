# Plays multitimbre.patch ("midiin" -> "multitimbre~" with eight FM voices -> "dac~")
# through patchrun --midi: the chord must sound, and the last 100 blocks (64 frames,
# two 32-bit float channels) must be silent once the releases have ended.
# Arguments: -DPATCHRUN=... -DDIR=<this folder> -DWAV=<output file>
cmake_minimum_required(VERSION 3.16)

execute_process(
    COMMAND ${PATCHRUN} --blocks 400 --block-size 64 --midi ${DIR}/multitimbre.midi --wav ${WAV} ${DIR}/multitimbre.patch
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    RESULT_VARIABLE rc)

if(NOT rc EQUAL 0)
    message(FATAL_ERROR "patchrun failed (${rc}): ${out}${err}")
endif()

if(NOT out MATCHES "peak left ([1-9]|0\\.[0-9]*[1-9])")
    message(FATAL_ERROR "the chord did not sound: ${out}")
endif()

file(SIZE ${WAV} size)
math(EXPR tailBytes "100 * 64 * 2 * 4")
math(EXPR offset "${size} - ${tailBytes}")
file(READ ${WAV} tail OFFSET ${offset} LIMIT ${tailBytes} HEX)

# one list item per sample; +0.0 and -0.0 are silence
string(REGEX REPLACE "(........)" "\\1;" samples "${tail}")
list(REMOVE_ITEM samples "00000000" "00000080" "")
list(LENGTH samples sounding)

if(NOT sounding EQUAL 0)
    message(FATAL_ERROR "${sounding} samples still sound after the releases")
endif()
