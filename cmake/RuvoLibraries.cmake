# A static library of one folder: its sources, the folder on the include path
# of the library and of its users, and the project's warnings on its own code
# only. PUBLIC and PRIVATE name what it links, as target_link_libraries does.
function(ruvo_static_library name)
    cmake_parse_arguments(L "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    add_library(${name} STATIC ${L_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE} ruvo_warnings)
endfunction()
