# At install time, in the package's layout (prefix /usr): each of Sphinx's JavaScript files in
# the installed manual that is the same as the copy Debian's libjs-sphinxdoc holds becomes a
# relative link to that copy, as Debian's own packages of Sphinx documentation have them (the
# package depends on libjs-sphinxdoc). Expects ZIRKO_MANUAL_INSTALLED: the manual's folder.
set(system /usr/share/javascript/sphinxdoc/1.0)
file(GLOB scripts "$ENV{DESTDIR}${ZIRKO_MANUAL_INSTALLED}/*/_static/*.js")
foreach(script ${scripts})
  get_filename_component(name ${script} NAME)
  if(EXISTS ${system}/${name})
    file(SHA256 ${script} ours)
    file(SHA256 ${system}/${name} theirs)
    if(ours STREQUAL theirs)
      get_filename_component(folder ${script} DIRECTORY)
      string(REPLACE "$ENV{DESTDIR}" "" installed_folder "${folder}")
      file(RELATIVE_PATH target ${installed_folder} ${system}/${name})
      file(REMOVE ${script})
      file(CREATE_LINK ${target} ${script} SYMBOLIC)
    endif()
  endif()
endforeach()
