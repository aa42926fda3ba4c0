# Installation and the Debian package: the programs in bin/, the menu entry and its icon, the
# manual pages made from the programs' --help by help2man, and `cpack -G DEB` for a package
# that installs all of it under /usr. The files themselves live in packaging/.
include(GNUInstallDirs)

set(VIRURAZ_PACKAGE_MAINTAINER
    "Viruraz maintainers <maintainers@users.noreply.c-seed-de67d067.example>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")

set(pkg_src ${PROJECT_SOURCE_DIR}/packaging)
set(pkg_out ${PROJECT_BINARY_DIR}/packaging)
set(pkg_doc ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
file(MAKE_DIRECTORY ${pkg_out})

# Every installed folder is rwxr-xr-x, whatever the umask of whoever builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The programs, with a manual page each: help2man runs the built program for its --help and
# --version (the window answers both without a display), gzip -n keeps the page reproducible.
find_program(HELP2MAN help2man)
find_program(GZIP gzip)
set(manuals)
set(pkg_viruraz_name "flow past a circular cylinder, computed and shown as it develops")
set(pkg_viruraz-batch_name "flow past a circular cylinder, computed without a window")
foreach(program viruraz viruraz-batch)
    if(NOT TARGET ${program})
        continue()
    endif()
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(NOT HELP2MAN OR NOT GZIP)
        continue()
    endif()
    add_custom_command(
        OUTPUT ${pkg_out}/${program}.1.gz
        COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1
                --name=${pkg_${program}_name} --include=${pkg_src}/${program}.h2m
                --output=${pkg_out}/${program}.1 $<TARGET_FILE:${program}>
        COMMAND ${GZIP} -9nf ${pkg_out}/${program}.1
        DEPENDS ${program} ${pkg_src}/${program}.h2m
        COMMENT "Manual page of ${program}"
        VERBATIM)
    list(APPEND manuals ${pkg_out}/${program}.1.gz)
endforeach()
# The sweep tool is a launcher and its package: its page is made from the copy in the build
# tree, again whenever a module of the package changes.
set(pkg_viruraz-sweep_name "parameter studies with viruraz-batch, here or through Slurm")
file(GLOB pkg_sweep_modules CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/sweep/viruraz_sweep/*.py)
if(HELP2MAN AND GZIP AND NOT VIRURAZ_CORE_ONLY)
    add_custom_command(
        OUTPUT ${pkg_out}/viruraz-sweep.1.gz
        COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1
                --name=${pkg_viruraz-sweep_name} --include=${pkg_src}/viruraz-sweep.h2m
                --output=${pkg_out}/viruraz-sweep.1 ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/viruraz-sweep
        COMMAND ${GZIP} -9nf ${pkg_out}/viruraz-sweep.1
        DEPENDS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/viruraz-sweep ${pkg_sweep_modules}
                ${pkg_src}/viruraz-sweep.h2m
        COMMENT "Manual page of viruraz-sweep"
        VERBATIM)
    list(APPEND manuals ${pkg_out}/viruraz-sweep.1.gz)
endif()
if(manuals)
    add_custom_target(viruraz_manuals ALL DEPENDS ${manuals})
    install(FILES ${manuals} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
elseif(TARGET viruraz-batch)
    message(WARNING "help2man or gzip not found: no manual pages (scripts/deps.sh installs them)")
endif()

if(TARGET viruraz)
    # The menu entry, and the icon drawn as SVG with PNG renderings for the sizes menus use.
    install(FILES ${pkg_src}/viruraz.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${pkg_src}/viruraz.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    find_program(RSVG_CONVERT rsvg-convert)
    if(RSVG_CONVERT)
        set(icons)
        foreach(size 16 22 24 32 48 64 128 256)
            set(png ${pkg_out}/icons/${size}x${size}/viruraz.png)
            add_custom_command(
                OUTPUT ${png}
                COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg_out}/icons/${size}x${size}
                COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png}
                        ${pkg_src}/viruraz.svg
                DEPENDS ${pkg_src}/viruraz.svg
                VERBATIM)
            list(APPEND icons ${png})
            install(FILES ${png}
                    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
        endforeach()
        add_custom_target(viruraz_icons ALL DEPENDS ${icons})
    else()
        message(WARNING "rsvg-convert not found: the icon is installed as SVG only "
                        "(scripts/deps.sh installs librsvg2-bin)")
    endif()
endif()

# What Debian wants beside every package: the copyright notice and the changelog, compressed.
configure_file(${pkg_src}/changelog.in ${pkg_out}/changelog @ONLY)
add_custom_command(OUTPUT ${pkg_out}/changelog.gz
                   COMMAND ${GZIP} -9nkf ${pkg_out}/changelog
                   DEPENDS ${pkg_out}/changelog VERBATIM)
add_custom_target(viruraz_changelog ALL DEPENDS ${pkg_out}/changelog.gz)
install(FILES ${pkg_src}/copyright ${pkg_out}/changelog.gz DESTINATION ${pkg_doc})

# The Debian package. Its dependencies are the libraries the programs link, as dpkg-shlibdeps
# finds them; the window's Japanese texts want a CJK font.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Viruraz developers")
set(CPACK_PACKAGE_CONTACT ${VIRURAZ_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "unsteady flow past a circular cylinder")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Computes the impulsively started, two-dimensional, incompressible viscous\n"
    "flow past a circular cylinder step by step on a body-fitted O-grid, and\n"
    "shows it as it develops: the velocity vectors coloured by speed, or the\n"
    "isobars. Fields can be saved to a text result file and read back to\n"
    "continue a run.\n"
    "\n"
    "The headless runner viruraz-batch computes long runs without a window and\n"
    "measures the flow: drag and lift, the Strouhal number of the vortex\n"
    "street, the wall pressure and shear, the separation angles and the wake\n"
    "length; it draws vorticity contours and force charts into PNG files.\n"
    "\n"
    "The Python module viruraz steps a run from Python or Jupyter, with its\n"
    "fields as NumPy arrays.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VIRURAZ_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# viruraz-sweep (tomllib came with Python 3.11); the Python module, when it is built, hands its
# fields over as NumPy arrays.
if(TARGET viruraz_python)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3 (>= 3.11), python3-numpy")
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3 (>= 3.11)")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
