# Reading a picture file by its UTF-8 path.
orvex_add_test(media_image_file SOURCES image_file_test.cpp LIBS orvex_media)
