# Spelling of the course: every lessons/*.lesson, checked with aspell and the project word list
# (words.txt). The fixture test proves that the check finds a misspelling in each place a student
# reads and none in the places he does not.
set(spelling_dir ${CMAKE_CURRENT_SOURCE_DIR}/lessons)
add_test(NAME lessons/spelling
         COMMAND sh ${spelling_dir}/spelling.sh ${spelling_dir}/words.txt ${CMAKE_SOURCE_DIR}/lessons)
add_test(NAME lessons/spelling_finds_misspellings
         COMMAND sh -c "sh ./spelling.sh words.txt spelling_fixture.lesson > ${CMAKE_CURRENT_BINARY_DIR}/spelling_fixture.actual; test $? -eq 1 && diff ${CMAKE_CURRENT_BINARY_DIR}/spelling_fixture.actual spelling_fixture.expected"
         WORKING_DIRECTORY ${spelling_dir})
