# Installs the user guide as the suite's help folder: every file of GUIDE but the topic list
# is copied into HELP, and each line "<context id> <section>" of GUIDE/topics.txt becomes the
# page "<context id>.html", which leads to that section of the guide (the help wrapper opens a
# topic's page, or the contents when a topic has none).
# cmake -DGUIDE=<docs/guide> -DHELP=<build>/Help/QuorvelRZ20e.chm -P install_guide.cmake
if(NOT GUIDE OR NOT HELP)
  message(FATAL_ERROR "install_guide.cmake needs GUIDE and HELP")
endif()
file(REMOVE_RECURSE ${HELP})
file(MAKE_DIRECTORY ${HELP})
file(GLOB pages LIST_DIRECTORIES false ${GUIDE}/*)
list(FILTER pages EXCLUDE REGEX "/topics\\.txt$")
list(FILTER pages EXCLUDE REGEX "/index\\.html$")
file(COPY ${pages} DESTINATION ${HELP})

file(STRINGS ${GUIDE}/topics.txt lines)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  if(NOT line MATCHES "^([0-9]+)[ \t]+([A-Za-z][A-Za-z0-9-]*)[ \t]*(.*)$")
    message(FATAL_ERROR "topics.txt: not \"<context id> <section> <title>\": ${line}")
  endif()
  set(id ${CMAKE_MATCH_1})
  set(section ${CMAKE_MATCH_2})
  set(title ${CMAKE_MATCH_3})
  file(WRITE ${HELP}/${id}.html
"<!DOCTYPE html>
<html lang=\"en\"><head><meta charset=\"utf-8\">
<meta http-equiv=\"refresh\" content=\"0; url=index.html#${section}\">
<title>Quorvel-RZ help: ${title}</title></head>
<body><p><a href=\"index.html#${section}\">Quorvel-RZ User Guide: ${title}</a></p></body></html>
")
endforeach()
# The contents last: a folder with its index is a complete help folder.
file(COPY ${GUIDE}/index.html DESTINATION ${HELP})
