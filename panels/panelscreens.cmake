# The about, "me", welcome and watermark screens show the export view's watermark logo in their
# preview (editor/WatermarkLogo) and check installer digests with OpenSSL.
target_link_libraries(orvex_panels PUBLIC orvex_export PkgConfig::SSL)
