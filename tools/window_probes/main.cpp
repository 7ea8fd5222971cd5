// Writes the form's geometry, the places the window is driven at and the window's title as shell
// assignments, for the scripts that drive the launcher's window from outside:
//   wt-window-probes OUTPUT
// Each rectangle NAME becomes NAME_X, NAME_Y, NAME_W and NAME_H, and the point a pointer aims at
// on it NAME_CX and NAME_CY; a point NAME becomes NAME_X and NAME_Y.

#include "window/form_geometry.h"
#include "window/form_texts.h"
#include "window_probes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// One word for the shell, whatever it holds.
std::string quoted(const QString &text)
{
    std::string word = "'";
    for (const char c : text.toStdString()) {
        if (c == '\'')
            word += "'\\''";
        else
            word += c;
    }
    return word + "'";
}

void write_point(std::ostream &out, const char *name, const QPoint &point)
{
    out << name << "_X=" << point.x() << ' ' << name << "_Y=" << point.y() << '\n';
}

void write_rect(std::ostream &out, const char *name, const QRect &rect)
{
    const QPoint centre = window_probes::centre_of(rect);
    out << name << "_X=" << rect.x() << ' ' << name << "_Y=" << rect.y() << ' ' << name
        << "_W=" << rect.width() << ' ' << name << "_H=" << rect.height() << ' ' << name
        << "_CX=" << centre.x() << ' ' << name << "_CY=" << centre.y() << '\n';
}

void write_size(std::ostream &out, const char *name, const QSize &size)
{
    out << name << "_W=" << size.width() << ' ' << name << "_H=" << size.height() << '\n';
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: wt-window-probes OUTPUT\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << "# The launcher's form in its own pixels, and its window's title; written at build "
           "time\n"
           "# from src/window/form_geometry.h, src/window/form_texts.h and\n"
           "# tools/window_probes/window_probes.h. Sourced by the scripts that drive the window.\n";
    write_size(out, "WINDOW", form_geometry::WINDOW);
    write_size(out, "SHOWN_WINDOW", form_geometry::SHOWN_WINDOW);
    write_rect(out, "LAUNCHER_VERSION", form_geometry::LAUNCHER_VERSION);
    write_rect(out, "GAME_VERSION", form_geometry::GAME_VERSION);
    write_rect(out, "VERSIONS", window_probes::VERSIONS);
    write_rect(out, "MINIMIZE", form_geometry::MINIMIZE);
    write_rect(out, "CLOSE", form_geometry::CLOSE);
    write_rect(out, "UPDATE_FRAME", form_geometry::UPDATE_FRAME);
    write_rect(out, "STATUS", form_geometry::STATUS);
    write_rect(out, "PROGRESS_BAR", form_geometry::PROGRESS_BAR);
    write_rect(out, "PLAY", form_geometry::PLAY);
    write_rect(out, "PLAY_BODY", window_probes::PLAY_BODY);
    write_rect(out, "WEBSITE", form_geometry::WEBSITE);
    write_rect(out, "SETTINGS", form_geometry::SETTINGS);
    write_rect(out, "DISCORD", form_geometry::DISCORD);
    write_rect(out, "QUILL_NEWS", form_geometry::QUILL_NEWS);
    write_rect(out, "NOTICE", form_geometry::NOTICE);
    write_point(out, "OPEN_LANDSCAPE", window_probes::OPEN_LANDSCAPE);
    const QString title = QString::fromUtf8(form_texts::WINDOW_TITLE);
    out << "WINDOW_TITLE=" << quoted(title) << '\n';
    out << "WINDOW_TITLE_PATTERN=" << quoted(window_probes::exact_title(title)) << '\n';
    out.close();
    if (!out) {
        std::fprintf(stderr, "wt-window-probes: cannot write %s: %s\n", argv[1],
                     std::strerror(errno));
        return 1;
    }
    return 0;
}
