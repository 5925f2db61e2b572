# updater_read_version_record(): sets version_<Key> for each key of the program's version
# record: the version texts of version.ini and the names beside them. Windows reads the record
# from the executable, and the installer registers the program under the same names.
function(updater_read_version_record)
  set(ini ${PROJECT_SOURCE_DIR}/resources/version.ini)
  file(STRINGS ${ini} version_lines REGEX "=")
  foreach(line IN LISTS version_lines)
    string(REGEX MATCH "^([A-Za-z]+)=(.*)$" key_and_value "${line}")
    set(version_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}" PARENT_SCOPE)
  endforeach()
  set(version_CompanyName Brenwick PARENT_SCOPE)
  set(version_FileDescription "Tessaro updater" PARENT_SCOPE)
  set(version_ProductName Tessaro PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ini})
endfunction()
