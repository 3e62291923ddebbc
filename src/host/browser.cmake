# The web build (./dev web, emcmake): the language and the machine with the web page's host,
# as one .js (the page's script appended) and one .wasm, beside index.html, the examples and
# the graphics driver file: a folder that any static server serves.

# The font table tool runs under node at build time, on the real file system; its wasm
# inside its .js, since emscripten's loader would fetch() it from a path in newer node.
target_link_options(zirko_cp866_table PRIVATE -sNODERAWFS=1 -sSINGLE_FILE=1)

set(ZIRKO_WEB_SOURCES ${ZIRKO_SOURCES})
list(FILTER ZIRKO_WEB_SOURCES EXCLUDE REGEX "/src/(driver|host/[^/]*)\\.cpp$")
list(APPEND ZIRKO_WEB_SOURCES ${PROJECT_SOURCE_DIR}/src/host/browser.cpp ${PROJECT_SOURCE_DIR}/src/host/browser_main.cpp
     ${PROJECT_SOURCE_DIR}/src/host/screen_text.cpp)
add_library(zirko_web_objects OBJECT ${ZIRKO_WEB_SOURCES} ${ZIRKO_FONT_SOURCES})
target_include_directories(zirko_web_objects PRIVATE ${PROJECT_SOURCE_DIR}/src)
# The driver file is always in the page's working directory: no shipped place to look in.
# The page puts the catalogue of its language under /locale of the module's file system.
# The executor runs the form of its loop that hands the operations that can wait out to its
# caller (executor_loop.h); the native tests run that form too.
target_compile_definitions(zirko_web_objects PRIVATE ZIRKO_VERSION="${PROJECT_VERSION}" ZIRKO_DATADIR_FROM_BINDIR="."
                                                     ZIRKO_SOURCE_DATADIR="/" ZIRKO_BUILD_LOCALEDIR="/locale"
                                                     ZIRKO_EXECUTOR_HANDS_OUT_WAITS)

set(ZIRKO_WEB_LINK_OPTIONS -sMODULARIZE=1 -sEXPORT_NAME=createZirko -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1
    -sFORCE_FILESYSTEM=1 "-sEXPORTED_RUNTIME_METHODS=[FS,ENV]" -sENVIRONMENT=web)

# Asyncify lets key waits, line reads and sleeps give the page its turn. It rewrites only the
# functions that can be on the stack when the program yields, so that the rest of the
# interpreter runs as compiled: the callers of the page's sleep and of the machine's waits
# that reach it through a pointer or a virtual call (the roots), found in the call graph of
# the same program linked and optimized once without Asyncify (the optimizer runs before
# Asyncify, and inlines some of them). The executor's loop must stay out of the list: the
# build fails should a call that can wait come back into it.
add_executable(zirko_callgraph $<TARGET_OBJECTS:zirko_web_objects>)
target_link_options(zirko_callgraph PRIVATE --profiling-funcs ${ZIRKO_WEB_LINK_OPTIONS})
find_program(ZIRKO_WASM_OPT wasm-opt REQUIRED)
set(ZIRKO_ASYNCIFY_LIST ${PROJECT_BINARY_DIR}/asyncify-only.txt)
add_custom_command(
  OUTPUT ${ZIRKO_ASYNCIFY_LIST}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/asyncify_callers.py ${ZIRKO_WASM_OPT}
          $<TARGET_FILE_DIR:zirko_callgraph>/zirko_callgraph.wasm ${ZIRKO_ASYNCIFY_LIST} --import PageSleep
          --root "ServiceEvents()" --root "ClockSleep(int)" --root "ConsoleWaitKey()" --root "ConsolePeekKey(Key&)"
          --keep-out "::Execute<"
  DEPENDS zirko_callgraph ${PROJECT_SOURCE_DIR}/scripts/asyncify_callers.py
  VERBATIM)
add_custom_target(zirko_asyncify_list DEPENDS ${ZIRKO_ASYNCIFY_LIST})

set(ZIRKO_WEB_DIR ${PROJECT_BINARY_DIR}/site CACHE PATH "Where the web build puts the page's folder")
add_executable(zirko $<TARGET_OBJECTS:zirko_web_objects>)
set_target_properties(zirko PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${ZIRKO_WEB_DIR})
set(ZIRKO_WEB_PAGE_JS ${PROJECT_SOURCE_DIR}/src/host/browser_page.js)
target_link_options(zirko PRIVATE ${ZIRKO_WEB_LINK_OPTIONS} -sASYNCIFY=1 -sASYNCIFY_ONLY=@${ZIRKO_ASYNCIFY_LIST}
                    --extern-post-js ${ZIRKO_WEB_PAGE_JS})
add_dependencies(zirko zirko_asyncify_list)
set_property(TARGET zirko APPEND PROPERTY LINK_DEPENDS ${ZIRKO_WEB_PAGE_JS} ${ZIRKO_ASYNCIFY_LIST})

# The page and what it offers beside it.
file(GLOB ZIRKO_WEB_EXAMPLES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.zk)
set(ZIRKO_WEB_EXAMPLE_OPTIONS)
foreach(example ${ZIRKO_WEB_EXAMPLES})
  get_filename_component(file ${example} NAME)
  configure_file(${example} ${ZIRKO_WEB_DIR}/examples/${file} COPYONLY)
  string(APPEND ZIRKO_WEB_EXAMPLE_OPTIONS "<option>${file}</option>")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/data/SVGA256.BGI ${ZIRKO_WEB_DIR}/SVGA256.BGI COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/src/host/browser_page.html ${ZIRKO_WEB_DIR}/index.html @ONLY)
# The compiled catalogues, fetched by the page when its language is one of them.
include(${PROJECT_SOURCE_DIR}/po/catalogues.cmake)
zirko_catalogues(${ZIRKO_WEB_DIR}/locale)
add_custom_target(zirko_web_messages ALL DEPENDS ${ZIRKO_CATALOGUES})
