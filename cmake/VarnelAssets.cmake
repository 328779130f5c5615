# Embeds the data that scripts/setup installs: the fonts and icon fonts pinned in
# assets/package.json, the BIP39 word list of Debian's python3-mnemonic, and the emoji table
# built from Debian's unicode-data and unicode-cldr-core.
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

# The emoji picker's table as ":/varnel/emoji/emoji.tsv", made at build time by
# varnel_emoji_data from Unicode's emoji-test.txt (unicode-data: groups, order, names) and CLDR's
# English annotations (unicode-cldr-core: keywords). Both are Emoji 15.0 / CLDR 41, as the
# installed fonts-noto-color-emoji.
set(VARNEL_EMOJI_TEST "/usr/share/unicode/emoji/emoji-test.txt" CACHE FILEPATH
    "Unicode's emoji-test.txt")
set(VARNEL_CLDR_ANNOTATIONS_DIR "/usr/share/unicode/cldr/common" CACHE PATH
    "CLDR's common folder, holding annotations/ and annotationsDerived/")

function(varnel_add_emoji_resource target)
    set(inputs "${VARNEL_EMOJI_TEST}" "${VARNEL_CLDR_ANNOTATIONS_DIR}/annotations/en.xml"
        "${VARNEL_CLDR_ANNOTATIONS_DIR}/annotationsDerived/en.xml")
    foreach(f IN LISTS inputs)
        if(NOT EXISTS "${f}")
            message(FATAL_ERROR "Emoji data missing: ${f} (run scripts/setup: unicode-data, "
                "unicode-cldr-core)")
        endif()
    endforeach()
    set(out "${CMAKE_CURRENT_BINARY_DIR}/data/emoji/emoji.tsv")
    add_custom_command(OUTPUT "${out}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/data/emoji"
        COMMAND varnel_emoji_data ${inputs} "${out}"
        DEPENDS varnel_emoji_data ${inputs}
        COMMENT "Building the emoji table"
        VERBATIM)
    qt_add_resources(${target} varnel_emoji
        PREFIX "/varnel"
        BASE "${CMAKE_CURRENT_BINARY_DIR}/data"
        FILES "${out}")
endfunction()
