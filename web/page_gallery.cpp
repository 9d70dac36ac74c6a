// Writes the page from its template with every registered program in it: the
// template's line "<!-- program links -->" becomes a link to each program,
// "<!-- gallery cards -->" a card for each (its still, name, line and frame
// size), so that the gallery is readable before, and without, any script.
// The first still is the one a visitor sees first: it loads first; the
// others when they come near the window (not at all on a program's page,
// where the gallery is hidden). Each is offered as a lossless WebP first,
// with the PNG for browsers without it.
//
//   page_gallery TEMPLATE OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "program_registry.h"

namespace {

std::string escaped(const char *text) {
    std::string out;
    for (const char *c = text; *c; ++c) switch (*c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += *c;
        }
    return out;
}

std::string links() {
    std::ostringstream out;
    for (const program_entry &p : all_programs()) {
        const std::string name = escaped(p.name);
        out << "<a href=\"?program=" << name << "\" title=\"" << p.width << " &times; " << p.height << "\">" << name
            << "</a>\n";
    }
    return out.str();
}

// The still's text is empty: the card's own text names the program.
std::string cards() {
    std::ostringstream out;
    bool first = true;
    for (const program_entry &p : all_programs()) {
        const std::string name = escaped(p.name);
        out << "<a class=\"card\" href=\"?program=" << name << "\" data-program=\"" << name << "\">"
            << "<picture><source srcset=\"pictures/" << name << ".webp\" type=\"image/webp\">"
            << "<img src=\"pictures/" << name << ".png\" alt=\"\" width=\"" << p.width << "\" height=\"" << p.height
            << "\"" << (first ? " fetchpriority=\"high\"" : " loading=\"lazy\"") << "></picture>"
            << "<span class=\"name\">" << name << "</span><span class=\"summary\">" << escaped(p.summary)
            << "</span><span class=\"size\">" << p.width << " &times; " << p.height << "</span></a>\n";
        first = false;
    }
    return out.str();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::cerr << "usage: page_gallery TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "page_gallery: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::ostringstream page;
    int replaced = 0;
    for (std::string line; std::getline(in, line);) {
        if (line == "<!-- program links -->") page << links(), ++replaced;
        else if (line == "<!-- gallery cards -->") page << cards(), ++replaced;
        else page << line << "\n";
    }
    if (replaced != 2) {
        std::cerr << "page_gallery: " << argv[1] << " lacks a line for the links or the cards\n";
        return 1;
    }
    const std::string temporary = std::string(argv[2]) + ".tmp";
    std::ofstream out(temporary, std::ios::binary);
    out << page.str();
    out.close();
    if (!out || std::rename(temporary.c_str(), argv[2]) != 0) {
        std::cerr << "page_gallery: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
