# Embeds the fonts and icon fonts that scripts/setup installs from assets/package.json.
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
