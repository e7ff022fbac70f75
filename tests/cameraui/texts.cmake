# The camera pages' texts: what they send to the camera and the app host, what they show, and the
# live preview's open request.
orvex_add_test(cameraui_texts SOURCES camera_texts_test.cpp LIBS orvex_cameraui)
