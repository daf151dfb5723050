// fgen-make-web-icons: writes the icon fgen-scpi's web pages are served with,
// the knob drawn by its own code, as a C++ source of the pages' library, so
// that the program carries the picture without linking any drawing code. Run
// by the build; not installed.
//
//   fgen-make-web-icons FILE.cpp
// defines WebPages::FaviconSvg() (the scalable icon) and WebPages::FaviconIco()
// (an .ico of 16 and 32 pixels, for what asks for /favicon.ico).
#include "icon/IcoFile.h"
#include "icon/KnobIcon.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// `bytes` as a C++ string literal, cut into lines: printable ASCII as it is,
// every other byte as a three-digit octal escape (which no following digit
// can extend).
std::string Literal(const std::string& bytes) {
    std::string out = "\"";
    std::size_t column = 0;
    for (const char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += ch;
            ++column;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
            column += 4;
        }
        if (column >= 96) {
            out += "\"\n    \"";
            column = 0;
        }
    }
    return out + "\"";
}

std::string Function(const char* name, const std::string& bytes) {
    return "std::string_view " + std::string(name) + "() {\n    static constexpr char bytes[] =\n    " +
           Literal(bytes) + ";\n    return {bytes, sizeof bytes - 1};\n}\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fgen-make-web-icons FILE.cpp\n");
        return 2;
    }
    std::vector<TIcoImage> images;
    for (const int n : {16, 32}) images.push_back({n, RenderKnobIcon(n)});
    const std::string source =
        "// Made by fgen-make-web-icons from the knob's own drawing at build time.\n"
        "#include \"instrument/http/pages/WebPages.h\"\n\nnamespace WebPages {\n\n" +
        Function("FaviconSvg", KnobIconSvg()) + "\n" + Function("FaviconIco", IcoFile(images)) +
        "\n} // namespace WebPages\n";
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(source.data(), static_cast<std::streamsize>(source.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "fgen-make-web-icons: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
