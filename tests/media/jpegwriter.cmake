# The photo export's JPEG writer, with exiftool as the judge.
orvex_add_test(media_jpeg_writer SOURCES jpeg_writer_test.cpp LIBS orvex_media)
