# The contact sheet is written into the build folder for a person to look at
# (<build>/assets-contact-sheet.png). The tool links librsvg and fontconfig, whose caches live for the
# whole process, so it is left out of the sanitizer run.
orvex_add_test(assets_contactsheet SOURCES contactsheet_test.cpp LIBS orvex_assets NO_SANITIZE
               DEPENDS orvex_contact_sheet)
orvex_add_test(assets_image_sources SOURCES image_sources_test.cpp LIBS orvex_assets)
