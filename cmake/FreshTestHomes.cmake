# Empties the test home folders named in HOMES (separated by "|"), so that every
# run of the tests starts from folders holding nothing an earlier run (or an
# earlier build of the program) left there.
string(REPLACE "|" ";" homes "${HOMES}")
foreach(home IN LISTS homes)
    file(REMOVE_RECURSE "${home}")
    file(MAKE_DIRECTORY "${home}")
endforeach()
