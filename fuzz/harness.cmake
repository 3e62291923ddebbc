# The fuzz targets, each fuzz/TARGET.cpp: programs, expressions, the stream renderer, the
# terminal renderer, the terminal's key decoder, piped standard input, the traces, the
# graphics driver file, the WAV and PNG writers, the debugger's commands and its print, the
# language server's messages and edits.
set(ZIRKO_FUZZ_TARGETS fuzz_program fuzz_expression fuzz_stream fuzz_terminal fuzz_keys fuzz_stdin fuzz_trace
                       fuzz_driver fuzz_media fuzz_debugger fuzz_lsp)

# A fuzz target's program: its entry point (fuzz/TARGET.cpp), what the targets share (with
# the web build's executor loop, which fuzz_program also runs), and the gate that keeps every open the interpreter makes inside the working directory (see
# fuzz_support.cpp), with more sources after the target. fuzz/CMakeLists.txt links it with
# libFuzzer; the test suite with replay_main.cpp, to run the inputs of fuzz/regressions.
function(zirko_fuzz_program name target)
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  add_executable(${name} ${dir}/${target}.cpp ${dir}/fuzz_support.cpp ${dir}/../tests/unit/hand_out_loop.cpp ${ARGN})
  target_link_libraries(${name} PRIVATE zirko_lib)
  if(target STREQUAL "fuzz_lsp")
    target_link_libraries(${name} PRIVATE zirko_lsp_lib)
  endif()
  target_include_directories(${name} PRIVATE ${dir}/../tests/unit)  # exit_trap.h
  target_link_options(${name} PRIVATE -Wl,--wrap=open -Wl,--wrap=open64 -Wl,--wrap=openat -Wl,--wrap=openat64)
endfunction()
