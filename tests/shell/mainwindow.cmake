orvex_add_test(shell_mainwindow SOURCES mainwindow_test.cpp LIBS orvex_shell LABELS threads)
orvex_add_test(shell_mainwindow_x11 SOURCES mainwindow_xvfb_test.cpp LIBS X11 XVFB DEPENDS Orvex)
orvex_add_test(shell_mainwindow_offscreen SOURCES mainwindow_offscreen_test.cpp GL DEPENDS Orvex)
orvex_add_test(shell_mainwindow_egl SOURCES mainwindow_egl_test.cpp LIBS orvex_shell PkgConfig::EGL PkgConfig::GLES XVFB
               LABELS threads)
orvex_add_test(shell_mainwindow_run SOURCES mainwindow_run_test.cpp LIBS orvex_shell GL)
