# The layers' include roots keep a layer from including a higher one; this
# keeps the folders inside a layer in one direction too. TAVELO_FOLDER_ORDER
# lists the program's folders from the ground up: a file may include headers
# of its own folder and of the folders before it, not after. Checked when the
# build is configured (every CI run configures afresh).
set(TAVELO_FOLDER_ORDER
    core compat
    config resources models
    packaging spelling environment desktop theme lock proxy accounts customizations tray
    debug
    compat/engine debug/engine downloads notifications webengine
    gui/tray gui/application gui/dialogs gui/calls gui/onboarding gui/accounts gui/settings gui/window gui/frame
    app)

function(tavelo_check_folder_order source_dir)
    set(violations)
    foreach(folder IN LISTS TAVELO_FOLDER_ORDER)
        list(FIND TAVELO_FOLDER_ORDER ${folder} own)
        file(GLOB files ${source_dir}/${folder}/*.h ${source_dir}/${folder}/*.cpp)
        foreach(file IN LISTS files)
            file(STRINGS ${file} includes REGEX "^#include \"[a-z/]+/[A-Za-z0-9_]+\\.h\"")
            foreach(line IN LISTS includes)
                string(REGEX REPLACE "^#include \"([a-z/]+)/[A-Za-z0-9_]+\\.h\".*" "\\1" used "${line}")
                list(FIND TAVELO_FOLDER_ORDER ${used} index)
                file(RELATIVE_PATH name ${source_dir} ${file})
                if(index EQUAL -1)
                    list(APPEND violations "${name} includes ${used}, a folder the order does not list")
                elseif(index GREATER own)
                    list(APPEND violations "${name} includes ${used}")
                endif()
            endforeach()
        endforeach()
    endforeach()
    if(violations)
        list(JOIN violations "\n  " text)
        message(FATAL_ERROR "A folder includes one above it (see TAVELO_FOLDER_ORDER):\n  ${text}")
    endif()
endfunction()
