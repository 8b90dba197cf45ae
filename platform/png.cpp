// platform/png.cpp: writes 8-bit RGB pictures as PNG files with libpng. A failed write
// removes what it had written, so no half picture is left behind under the user's name.
#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "platform/platformInternal.h"

namespace {

bool writeRows(std::FILE* file, const uint8_t* rgb, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
        png_write_row(png, rgb + size_t(y) * size_t(width) * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writeRgbPng(const char* path, const uint8_t* rgb, int width, int height, bool mustBeNew) {
    if (path == nullptr || *path == '\0') return false;
    // "x": the file is created here or not at all, so a numbered screenshot never overwrites.
    std::FILE* file = std::fopen(path, mustBeNew ? "wbx" : "wb");
    if (file == nullptr) return false;
    bool ok = writeRows(file, rgb, width, height);
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::remove(path);
    return ok;
}
