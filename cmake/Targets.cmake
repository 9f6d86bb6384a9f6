# The kinds of target that the project is made of.

# The public headers, and the project's root for the internal ones.
add_library(vyr_headers INTERFACE)
target_include_directories(vyr_headers INTERFACE ${PROJECT_SOURCE_DIR}/include
                                                 ${PROJECT_SOURCE_DIR})

# vyr_sources(<variable> <folder>): every source in and below a folder.
function(vyr_sources variable folder)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.c)
    set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# vyr_add_layer(<target> <folder> [<library>...]): one layer of libVYRqel, made of the sources in a
# folder and linked to the layers beneath it.
function(vyr_add_layer target folder)
    vyr_sources(sources ${folder})
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC vyr_headers ${ARGN})
    set_property(GLOBAL APPEND PROPERTY VYR_LAYERS ${target})
endfunction()

# vyr_add_shared_library(<target> [MAP <version script>] <source>...): a library that applications
# link, which exports what the version script (by default cmake/hidden-std.map) leaves global.
function(vyr_add_shared_library target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "MAP" "")
    if(NOT arg_MAP)
        set(arg_MAP ${PROJECT_SOURCE_DIR}/cmake/hidden-std.map)
    endif()
    add_library(${target} SHARED ${arg_UNPARSED_ARGUMENTS})
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
    set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION}
                                               SOVERSION ${PROJECT_VERSION_MAJOR})
    target_link_options(${target} PRIVATE LINKER:--version-script=${arg_MAP})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${arg_MAP})
endfunction()
