# The launcher window against the loopback content server, each test on a free port of its own.
wt_add_qtest(tst_launcher_window
    SOURCES tst_launcher_window.cpp
    LIBS wt_launcher_window wt_resources)

# Plays that end before the game: Close in the middle of an update, another launcher updating.
wt_add_qtest(tst_play_cut_short
    SOURCES tst_play_cut_short.cpp
    LIBS wt_launcher_window wt_resources)
