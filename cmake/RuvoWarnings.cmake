# One interface target carries the project's warning flags and sanitizer
# settings; every target of ours links it.
add_library(ruvo_warnings INTERFACE)
target_compile_options(ruvo_warnings INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor>)

if(RUVO_SANITIZE STREQUAL "address")
    target_compile_options(ruvo_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=undefined)
    target_link_options(ruvo_warnings INTERFACE -fsanitize=address,undefined)
elseif(RUVO_SANITIZE STREQUAL "thread")
    target_compile_options(ruvo_warnings INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(ruvo_warnings INTERFACE -fsanitize=thread)
elseif(NOT RUVO_SANITIZE STREQUAL "")
    message(FATAL_ERROR "RUVO_SANITIZE must be empty, address or thread")
endif()
