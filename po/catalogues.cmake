# The compiled catalogues, for the native build's tree and for the web page's folder alike:
# each language of LINGUAS compiled (and checked) by msgfmt into DIR/LANG/LC_MESSAGES/zirko.mo.
# Sets ZIRKO_LANGUAGES and ZIRKO_CATALOGUES (the .mo files, in the same order).
find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)
function(zirko_catalogues dir)
  file(STRINGS ${PROJECT_SOURCE_DIR}/po/LINGUAS languages)
  set(catalogues)
  foreach(lang ${languages})
    set(mo ${dir}/${lang}/LC_MESSAGES/zirko.mo)
    add_custom_command(
      OUTPUT ${mo}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/${lang}/LC_MESSAGES
      COMMAND ${MSGFMT_EXECUTABLE} --check -o ${mo} ${PROJECT_SOURCE_DIR}/po/${lang}.po
      DEPENDS ${PROJECT_SOURCE_DIR}/po/${lang}.po
      COMMENT "Compiling the ${lang} messages"
      VERBATIM)
    list(APPEND catalogues ${mo})
  endforeach()
  set(ZIRKO_LANGUAGES ${languages} PARENT_SCOPE)
  set(ZIRKO_CATALOGUES ${catalogues} PARENT_SCOPE)
endfunction()
