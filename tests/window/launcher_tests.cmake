# The launcher window against the loopback content server, each test on a free port of its own.
wt_add_qtest(tst_launcher_window
    SOURCES tst_launcher_window.cpp
    LIBS wt_launcher_window wt_resources wt_updater_fixture wt_message_box_watcher)
# The window's fonts and status line on a screen of 144 DPI, where fonts are drawn at 2/3 of
# their point size to stay as large beside the artwork as at 96 DPI.
wt_add_qtest_run(tst_launcher_window_144dpi tst_launcher_window
    ARGS starts_idle_with_the_window_fonts status_line_fits_its_box
         status_line_starts_each_text_at_full_size
    ENVIRONMENT QT_FONT_DPI=144)
# The status line stays one whole line at the other ends of the range too.
foreach(dpi 120 192)
    wt_add_qtest_run(tst_launcher_window_${dpi}dpi tst_launcher_window
        ARGS status_line_fits_its_box
        ENVIRONMENT QT_FONT_DPI=${dpi})
endforeach()

# Plays that end before the game: Close in the middle of an update, another launcher updating.
wt_add_qtest(tst_play_cut_short
    SOURCES tst_play_cut_short.cpp
    LIBS wt_launcher_window wt_resources wt_updater_fixture wt_message_box_watcher)

# The advice under a failed Play, one cause after another, on the real window; the read-only
# case mounts a disk in a private mount namespace.
wt_add_qtest(tst_update_advice
    SOURCES tst_update_advice.cpp
    LIBS wt_launcher_window wt_resources wt_updater_fixture wt_message_box_watcher)

# Play behind a real squid on loopback, named by the environment as on a player's system.
wt_add_qtest(tst_play_through_proxy
    SOURCES tst_play_through_proxy.cpp
    LIBS wt_launcher_window wt_resources wt_updater_fixture wt_message_box_watcher)
