# Installs bin/dorvazun.cfg (the text of dorvazun.cfg beside this file), the configuration an
# installed tutor finds on PATH. Its tutor directory is DEFAULT, the directory the tutor is
# started in: the students' model files never go to the read-only lessons, which the tutor finds
# under share/dorva/lessons by itself.
#
# A configuration a teacher has edited is kept. The file earlier installs wrote, which pointed
# the tutor directory at the lessons, is replaced.
set(config "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/dorvazun.cfg")
set(earlier "ZUNPATH = ${CMAKE_INSTALL_PREFIX}/share/dorva/lessons\nCOLORPATH = DEFAULT\nKEYPATH = DEFAULT\n")
file(READ "${CMAKE_CURRENT_LIST_DIR}/dorvazun.cfg" text)
if(EXISTS "${config}")
  file(READ "${config}" current)
  if(NOT current STREQUAL earlier AND NOT current STREQUAL text)
    message(STATUS "Keeping the edited configuration: ${config}")
    return()
  endif()
endif()
message(STATUS "Installing: ${config}")
file(WRITE "${config}" "${text}")
