#pragma once

class QProcessEnvironment;

// Process start-up, not the update engine: nothing in the updater calls these. They live in this
// layer because three places that cannot see src/app use them: the game start in the window
// (which undoes the choice for the game), the benchmark and the tests (which make the same choice
// as the launcher, so that they measure and exercise what players run). The launcher's `main` is
// the only caller that makes the choice for real.
// On Linux Qt runs glib's main loop unless told otherwise. Its own dispatcher handles the socket
// events of a download with less work per event (measured: downloads from 0.70 to 0.83 of curl's
// speed), and nothing in the launcher needs glib's loop: no GTK dialog, no glib-based plugin.
// Call before the application object is made; Qt reads the choice for every thread it starts
// later, the network threads of each request included. Does nothing on other systems.
void use_qt_event_dispatcher();

// Takes that choice out of an environment for a program the launcher starts: it is the
// launcher's own, not the game's.
void remove_event_dispatcher_choice(QProcessEnvironment &environment);
