# Embeds the data that scripts/setup installs: the fonts and icon fonts pinned in
# assets/package.json, and the BIP39 word list of Debian's python3-mnemonic.
set(VARNEL_ASSETS_DIR "${PROJECT_SOURCE_DIR}/assets/node_modules")

function(varnel_add_font_resources target)
    set(fs "${VARNEL_ASSETS_DIR}/@fontsource")
    set(fonts
        "${fs}/nunito-sans/files/nunito-sans-latin-400-normal.woff2"
        "${fs}/nunito-sans/files/nunito-sans-latin-400-italic.woff2"
        "${fs}/nunito-sans/files/nunito-sans-latin-500-normal.woff2"
        "${fs}/nunito-sans/files/nunito-sans-latin-600-normal.woff2"
        "${fs}/nunito-sans/files/nunito-sans-latin-700-normal.woff2"
        "${fs}/nunito-sans/files/nunito-sans-latin-700-italic.woff2"
        "${fs}/jetbrains-mono/files/jetbrains-mono-latin-400-normal.woff2"
        "${fs}/jetbrains-mono/files/jetbrains-mono-latin-500-normal.woff2"
        "${fs}/jetbrains-mono/files/jetbrains-mono-latin-700-normal.woff2"
        "${fs}/orbitron/files/orbitron-latin-400-normal.woff2"
        "${fs}/orbitron/files/orbitron-latin-600-normal.woff2"
        "${fs}/orbitron/files/orbitron-latin-700-normal.woff2"
        "${fs}/orbitron/files/orbitron-latin-800-normal.woff2"
        "${fs}/space-mono/files/space-mono-latin-400-normal.woff2"
        "${fs}/space-mono/files/space-mono-latin-700-normal.woff2"
        "${VARNEL_ASSETS_DIR}/material-icons/iconfont/material-icons.woff2"
        "${VARNEL_ASSETS_DIR}/material-icons/iconfont/material-icons-outlined.woff2"
        "${VARNEL_ASSETS_DIR}/lucide-static/font/lucide.ttf")
    foreach(f IN LISTS fonts)
        if(NOT EXISTS "${f}")
            message(FATAL_ERROR "Font asset missing: ${f} (run scripts/setup)")
        endif()
        get_filename_component(name "${f}" NAME)
        set_source_files_properties("${f}" PROPERTIES QT_RESOURCE_ALIAS "${name}")
    endforeach()
    qt_add_resources(${target} varnel_fonts PREFIX "/varnel/fonts" FILES ${fonts})
endfunction()

# The BIP39 English word list as ":/varnel/bip39/english.txt". Found through the package manager
# (wherever the installed python3-mnemonic put it) unless VARNEL_BIP39_WORDLIST names a file.
set(VARNEL_BIP39_WORDLIST "" CACHE FILEPATH "The BIP39 English word list (empty: from python3-mnemonic)")

function(varnel_add_bip39_resource target)
    set(wordlist "${VARNEL_BIP39_WORDLIST}")
    if(NOT wordlist)
        find_program(VARNEL_DPKG dpkg)
        if(NOT VARNEL_DPKG)
            message(FATAL_ERROR "BIP39 word list: dpkg not found to locate python3-mnemonic's "
                "files; pass -DVARNEL_BIP39_WORDLIST=<path to english.txt>")
        endif()
        execute_process(COMMAND "${VARNEL_DPKG}" -L python3-mnemonic
            OUTPUT_VARIABLE installed RESULT_VARIABLE rc ERROR_QUIET)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "BIP39 word list: the package python3-mnemonic is not installed "
                "(run scripts/setup)")
        endif()
        string(REGEX MATCH "[^\n]*/mnemonic/wordlist/english\\.txt" wordlist "${installed}")
        if(NOT wordlist)
            message(FATAL_ERROR "BIP39 word list: python3-mnemonic holds no "
                "mnemonic/wordlist/english.txt (reinstall it with scripts/setup)")
        endif()
    endif()
    if(NOT EXISTS "${wordlist}")
        message(FATAL_ERROR "BIP39 word list not found at ${wordlist} (run scripts/setup)")
    endif()
    file(STRINGS "${wordlist}" words)
    list(LENGTH words count)
    if(NOT count EQUAL 2048)
        message(FATAL_ERROR "BIP39 word list ${wordlist} holds ${count} words, not 2048")
    endif()
    set(copy "${CMAKE_CURRENT_BINARY_DIR}/data/bip39/english.txt")
    configure_file("${wordlist}" "${copy}" COPYONLY)
    qt_add_resources(${target} varnel_bip39
        PREFIX "/varnel"
        BASE "${CMAKE_CURRENT_BINARY_DIR}/data"
        FILES "${copy}")
endfunction()
