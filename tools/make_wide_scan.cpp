// make_wide_scan IN OUT: writes OUT, the scan IN (2 bytes a sample) as newer
// instrument software writes it with 4 bytes a sample (see WideScan.h).
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tools/WideScan.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_wide_scan IN OUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        std::fprintf(stderr, "make_wide_scan: %s cannot be read\n", argv[1]);
        return 1;
    }
    std::string error;
    const std::vector<unsigned char> wide = widenScan(file, &error);
    if (wide.empty()) {
        std::fprintf(stderr, "make_wide_scan: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(wide.data()), static_cast<std::streamsize>(wide.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_wide_scan: %s cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
