# vht_add_present_subfolders(): adds every immediate sub-folder of the current source
# folder that has a CMakeLists.txt, so a new part joins the build without editing
# its parent.
function(vht_add_present_subfolders)
  file(GLOB entries LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir IN LISTS entries)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
