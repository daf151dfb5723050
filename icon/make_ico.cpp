// fgen-make-ico: writes the Windows program's icon, the knob drawn by its own
// code at each size asked for. Run by the Windows build (on the build
// machine); not installed.
//
//   fgen-make-ico FILE SIZE...
#include "icon/IcoFile.h"
#include "icon/KnobIcon.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fgen-make-ico FILE SIZE...\n");
        return 2;
    }
    std::vector<TIcoImage> images;
    for (int i = 2; i < argc; ++i) {
        const int n = std::atoi(argv[i]);
        if (n <= 0 || n > 256) {
            std::fprintf(stderr, "fgen-make-ico: no size: %s\n", argv[i]);
            return 2;
        }
        images.push_back({n, RenderKnobIcon(n)});
    }
    const std::string bytes = IcoFile(images);
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "fgen-make-ico: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
