# Each library sees only its own headers and those of the libraries it links.
#
# Sources include headers by folder ("schedule/ScheduleTable.h"). If every library put the source
# root on the include path, any file could include any folder's headers and a wrong-way
# dependency would compile (and often link, through the front end that links everything). So each
# library gets an include root of its own in the build tree that holds one symbolic link: its
# folder. Linking a library adds that library's root, and nothing else becomes reachable. The link
# points at the folder, not at its files, so headers added later are found without touching this.
function(zentrova_expose_folder target folder)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
