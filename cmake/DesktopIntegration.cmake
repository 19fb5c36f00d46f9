# What a desktop needs besides the program: the desktop entry that takes chat
# links, the AppStream metainfo, the icon at every size a theme looks up, the
# manual page and the licence text.

set(TAVELO_LINUX_DATA ${CMAKE_SOURCE_DIR}/data/linux)
set(TAVELO_ICON_SVG ${TAVELO_LINUX_DATA}/io.github.tavelo.tavelo.svg)
set(TAVELO_ICON_SIZES 16 24 32 48 64 128 256 512)

# Icon themes scale a bitmap of the nearest size better than every desktop
# scales an SVG (some panels and older menus take no SVG at all), so each size
# is rendered once at build time from the one drawing, by Qt's own renderer.
add_executable(tavelo_render_icon ${CMAKE_SOURCE_DIR}/tools/render_icon.cpp)
target_link_libraries(tavelo_render_icon PRIVATE tavelo_common_cfg Qt6::Gui Qt6::Svg)
set(TAVELO_ICON_FILES)
foreach(size ${TAVELO_ICON_SIZES})
    set(folder ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps)
    set(png ${folder}/io.github.tavelo.tavelo.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND tavelo_render_icon ${TAVELO_ICON_SVG} ${size} ${png}
        DEPENDS ${TAVELO_ICON_SVG} tavelo_render_icon
        COMMENT "Rendering the ${size} px icon")
    list(APPEND TAVELO_ICON_FILES ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(tavelo_icons ALL DEPENDS ${TAVELO_ICON_FILES})

install(FILES ${TAVELO_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${TAVELO_LINUX_DATA}/io.github.tavelo.tavelo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TAVELO_LINUX_DATA}/io.github.tavelo.tavelo.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${TAVELO_LINUX_DATA}/tavelo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/COPYING DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavelo)
