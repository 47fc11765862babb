# cmake -DLUPDATE=<lupdate> -DSOURCE_DIR=<tree> -DCATALOGUE=<.ts> -DWORK=<folder> -P UpdateTranslations.cmake
# Brings the catalogue up to the sources (the texts of VellDesk/ and
# VellDeskKit/) and writes it only when that changes it: an unchanged
# catalogue keeps its time, so the next build compiles and links nothing for
# it. Of lupdate's output it shows the counts and what concerns the texts;
# its C++ parser's complaints about declarations it does not follow (a
# specialisation of std::hash, a class defined outside its namespace, a
# system header's preprocessor branches) say nothing of them.
file(MAKE_DIRECTORY "${WORK}")
set(candidate "${WORK}/candidate.ts")
file(COPY_FILE "${CATALOGUE}" "${candidate}")
execute_process(
  COMMAND "${LUPDATE}" -locations none -no-obsolete -no-ui-lines
    "${SOURCE_DIR}/VellDesk" "${SOURCE_DIR}/VellDeskKit" -ts "${candidate}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
string(REPLACE "\n" ";" lines "${output}\n${errors}")
set(shown)
foreach(line IN LISTS lines)
  if(line STREQUAL ""
      OR line MATCHES "^(Scanning directory|Updating) '"
      OR line MATCHES ": Ignoring definition of undeclared qualified class$"
      OR line MATCHES ": Parenthesis/brace mismatch between #if and #else branches; using #if branch$")
    continue()
  endif()
  string(STRIP "${line}" line)
  list(APPEND shown "${line}")
endforeach()
if(NOT status EQUAL 0)
  list(JOIN shown "\n" shown)
  message(FATAL_ERROR "lupdate failed (${status}):\n${shown}")
endif()
foreach(line IN LISTS shown)
  message("update_translations: ${line}")
endforeach()
file(SHA256 "${CATALOGUE}" before)
file(SHA256 "${candidate}" after)
if(before STREQUAL after)
  message("update_translations: ${CATALOGUE} is up to date")
else()
  file(COPY_FILE "${candidate}" "${CATALOGUE}")
  message("update_translations: ${CATALOGUE} updated; fill in the Russian of what it adds")
endif()
file(REMOVE "${candidate}")
