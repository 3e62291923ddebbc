# The web build (./dev web, emcmake): the language and the machine with the web page's host,
# as one .js (the page's script appended) and one .wasm, beside index.html, the examples and
# the graphics driver file: a folder that any static server serves.

# The font table tool runs under node at build time, on the real file system; its wasm
# inside its .js, since emscripten's loader would fetch() it from a path in newer node.
target_link_options(zirko_cp866_table PRIVATE -sNODERAWFS=1 -sSINGLE_FILE=1)

set(ZIRKO_WEB_SOURCES ${ZIRKO_SOURCES})
list(FILTER ZIRKO_WEB_SOURCES EXCLUDE REGEX "/src/(driver|process_reset|host/[^/]*)\\.cpp$")
list(APPEND ZIRKO_WEB_SOURCES ${PROJECT_SOURCE_DIR}/src/host/browser.cpp ${PROJECT_SOURCE_DIR}/src/host/browser_main.cpp
     ${PROJECT_SOURCE_DIR}/src/host/screen_text.cpp)
add_executable(zirko ${ZIRKO_WEB_SOURCES} ${ZIRKO_FONT_SOURCES})
target_include_directories(zirko PRIVATE ${PROJECT_SOURCE_DIR}/src)
# The driver file is always in the page's working directory: no shipped place to look in.
target_compile_definitions(zirko PRIVATE ZIRKO_VERSION="${PROJECT_VERSION}" ZIRKO_DATADIR_FROM_BINDIR="."
                                         ZIRKO_SOURCE_DATADIR="/")
set(ZIRKO_WEB_DIR ${PROJECT_BINARY_DIR}/site CACHE PATH "Where the web build puts the page's folder")
set_target_properties(zirko PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${ZIRKO_WEB_DIR})

# Asyncify lets key waits, line reads and sleeps give the page its turn. Only the functions
# that can be on the stack when the program yields are rewritten (the list below); the rest
# of the interpreter runs as compiled.
set(ZIRKO_WEB_PAGE_JS ${PROJECT_SOURCE_DIR}/src/host/browser_page.js)
target_link_options(zirko PRIVATE
  -sASYNCIFY=1
  -sMODULARIZE=1 -sEXPORT_NAME=createZirko
  -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1
  -sFORCE_FILESYSTEM=1
  "-sEXPORTED_RUNTIME_METHODS=[FS]"
  -sENVIRONMENT=web
  --extern-post-js ${ZIRKO_WEB_PAGE_JS})
set_property(TARGET zirko APPEND PROPERTY LINK_DEPENDS ${ZIRKO_WEB_PAGE_JS})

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
