# The launcher window against the loopback content server on its fixed port.
wt_add_qtest(tst_launcher_window
    SOURCES tst_launcher_window.cpp
    LIBS wt_launcher_window wt_resources
    LOCKS content_port)
