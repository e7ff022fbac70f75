# The localisation table's text is embedded in the assets library.
target_link_libraries(orvex_shell PUBLIC orvex_assets)
