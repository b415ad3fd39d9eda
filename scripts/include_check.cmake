# cmake -DSOURCE_DIR=<src> -P include_check.cmake
#
# Fails on any include circle among the files of SOURCE_DIR, and on an include that points
# the wrong way between folders. A header and the .cpp files that implement it (foo.h with
# foo.cpp, foo_win.cpp, foo_posix.cpp or foo_common.cpp, and a foo_impl_win.h holding foo's
# private part) count as one unit, so "a.cpp includes b.h, b.cpp includes a.h" is a circle
# although no header includes itself.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
    get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../src" ABSOLUTE)
endif()

# Circles that are known and waiting for their change, one entry per circle, its units
# separated by "|". A circle found must lie within one entry; an entry that no circle uses
# any more fails the check too, so that it is taken out once its circle is broken. None today.
set(allowedCircles)

# Folders whose files must not include the folders listed after them.
set(forbiddenArrows
    "ui:app|links|download|folder|cli"
    "text:app|ui|links|download|folder|cli"
    "platform:app|ui|links|download|folder|cli"
    "links:app|ui|cli"
    "download:app|ui|cli"
    "folder:app|ui|cli"
)
# A module's window part sits in a folder named window inside it (download/window/,
# links/window/): those files serve the window alone and may reach up into app and ui. The
# rest of the module is portable and may not; and nothing outside app, ui and the window
# parts may include a window part, so the command-line tool never reaches one.
set(windowPart "^(links|download|folder)/(.+/)?window/")
set(windowUsers "app|ui")

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT files)

function(unit_of file out)
    string(REGEX REPLACE "\\.(h|cpp)$" "" stem "${file}")
    set(base "${stem}")
    if(file MATCHES "\\.cpp$" AND NOT EXISTS "${SOURCE_DIR}/${stem}.h")
        string(REGEX REPLACE "_(win|posix|common)$" "" base "${base}")
    endif()
    string(REGEX REPLACE "_impl(_win|_posix)?$" "" base "${base}")
    if(EXISTS "${SOURCE_DIR}/${base}.h")
        set(stem "${base}")
    endif()
    set(${out} "${stem}" PARENT_SCOPE)
endfunction()

function(key_of unit out)
    string(MAKE_C_IDENTIFIER "${unit}" key)
    set(${out} "${key}" PARENT_SCOPE)
endfunction()

set(failures "")
set(units "")
foreach(file IN LISTS files)
    unit_of("${file}" from)
    key_of("${from}" fromKey)
    list(APPEND units "${from}")
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    string(REGEX MATCH "^[^/]+" fromFolder "${file}")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
        if(NOT EXISTS "${SOURCE_DIR}/${included}")
            get_filename_component(dir "${file}" DIRECTORY)
            if(dir AND EXISTS "${SOURCE_DIR}/${dir}/${included}")
                set(included "${dir}/${included}")
            else()
                continue() # not one of ours
            endif()
        endif()
        string(REGEX MATCH "^[^/]+" toFolder "${included}")
        foreach(rule IN LISTS forbiddenArrows)
            string(REPLACE ":" ";" rule "${rule}")
            list(GET rule 0 ruleFolder)
            list(GET rule 1 forbidden)
            string(REPLACE "|" ";" forbidden "${forbidden}")
            if(NOT fromFolder STREQUAL ruleFolder OR NOT toFolder IN_LIST forbidden)
                continue()
            endif()
            if(file MATCHES "${windowPart}")
                continue()
            endif()
            string(APPEND failures "  ${file} includes ${included}: ${fromFolder} must not reach ${toFolder}\n")
        endforeach()
        string(REPLACE "|" ";" users "${windowUsers}")
        if(included MATCHES "${windowPart}" AND NOT file MATCHES "${windowPart}" AND
           NOT fromFolder IN_LIST users)
            string(APPEND failures "  ${file} includes ${included}: only app, ui and window parts may reach a window part\n")
        endif()
        unit_of("${included}" to)
        if(to STREQUAL from)
            continue()
        endif()
        key_of("${to}" toKey)
        list(APPEND next_${fromKey} "${to}")
        if(NOT DEFINED via_${fromKey}_${toKey})
            set(via_${fromKey}_${toKey} "${file} includes ${included}")
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES units)

# What each unit reaches through its includes.
foreach(unit IN LISTS units)
    key_of("${unit}" key)
    set(seen "")
    set(queue ${next_${key}})
    while(queue)
        list(POP_FRONT queue current)
        if(current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen "${current}")
        key_of("${current}" currentKey)
        list(APPEND queue ${next_${currentKey}})
    endwhile()
    set(reach_${key} ${seen})
endforeach()

# Units that reach each other form one circle.
set(placed "")
set(usedEntries "")
foreach(unit IN LISTS units)
    if(unit IN_LIST placed)
        continue()
    endif()
    key_of("${unit}" key)
    if(NOT unit IN_LIST reach_${key})
        continue()
    endif()
    set(circle "")
    foreach(other IN LISTS reach_${key})
        key_of("${other}" otherKey)
        if(unit IN_LIST reach_${otherKey})
            list(APPEND circle "${other}")
        endif()
    endforeach()
    list(SORT circle)
    list(APPEND placed ${circle})

    set(allowed FALSE)
    foreach(entry IN LISTS allowedCircles)
        string(REPLACE "|" ";" members "${entry}")
        set(within TRUE)
        foreach(member IN LISTS circle)
            if(NOT member IN_LIST members)
                set(within FALSE)
            endif()
        endforeach()
        if(within)
            set(allowed TRUE)
            list(APPEND usedEntries "${entry}")
        endif()
    endforeach()
    if(allowed)
        string(REPLACE ";" ", " names "${circle}")
        message(STATUS "known include circle, waiting for its change: ${names}")
        continue()
    endif()

    string(REPLACE ";" ", " names "${circle}")
    string(APPEND failures "  include circle: ${names}\n")
    foreach(member IN LISTS circle)
        key_of("${member}" memberKey)
        foreach(target IN LISTS next_${memberKey})
            if(target IN_LIST circle)
                key_of("${target}" targetKey)
                string(APPEND failures "    ${via_${memberKey}_${targetKey}}\n")
            endif()
        endforeach()
    endforeach()
endforeach()

foreach(entry IN LISTS allowedCircles)
    if(NOT entry IN_LIST usedEntries)
        string(APPEND failures "  allowed circle no longer found, take it out of the list: ${entry}\n")
    endif()
endforeach()

list(LENGTH units unitCount)
if(failures)
    message(FATAL_ERROR "include check of ${unitCount} units failed:\n${failures}")
endif()
message(STATUS "include check: ${unitCount} units, no circle and no arrow the wrong way")
