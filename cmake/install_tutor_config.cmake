# Installs bin/dorvazun.cfg (the text of dorvazun.cfg beside this file), the configuration an
# installed tutor finds on PATH. Its tutor directory is DEFAULT, the directory the tutor is
# started in: the students' model files never go to the read-only lessons, which the tutor finds
# under share/dorva/lessons by itself.
#
# A configuration a teacher has edited is kept. The files earlier installs wrote are replaced:
# one pointed the tutor directory at the lessons, the next one did not know LESSONPATH.
set(config "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/dorvazun.cfg")
set(earlier "ZUNPATH = ${CMAKE_INSTALL_PREFIX}/share/dorva/lessons\nCOLORPATH = DEFAULT\nKEYPATH = DEFAULT\n")
set(before_lessonpath [=[ZUNPATH = DEFAULT
COLORPATH = DEFAULT
KEYPATH = DEFAULT

The tutor reads the three settings above and ignores everything after them.
ZUNPATH is the tutor directory, where every student's model file (LASTNAME.dat) is written,
so the students must be able to write there; DEFAULT is the directory the tutor is started in.
For a class, name one shared directory that the class's group can write, for example
  ZUNPATH = /srv/dorva/class-a
COLORPATH and KEYPATH name the colour and key files (DEFAULT: zunclr.dat and zunkey.dat).
A dorvazun.cfg in the directory the tutor is started in, or earlier on PATH, wins over this one.
See dorvazun(1).
]=])
file(READ "${CMAKE_CURRENT_LIST_DIR}/dorvazun.cfg" text)
if(EXISTS "${config}")
  file(READ "${config}" current)
  if(NOT current STREQUAL earlier AND NOT current STREQUAL before_lessonpath AND
     NOT current STREQUAL text)
    message(STATUS "Keeping the edited configuration: ${config}")
    return()
  endif()
endif()
message(STATUS "Installing: ${config}")
file(WRITE "${config}" "${text}")
