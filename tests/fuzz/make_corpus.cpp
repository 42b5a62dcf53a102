// Writes the fuzzers' seed corpora:
//   make_corpus DIRECTORY              the converter's: BMP files and their edge cases
//   make_corpus --importer DIRECTORY   the importer's: a picture of every kind, each
//                                      after one byte of options
#include <climits>
#include <cstdio>
#include <cstring>
#include <stb_image_write.h>
#include <string>

#include "bmp_builder.h"
#include "grf.h"
#include "image_files.h"

namespace {

std::vector<uint8_t> patterned(int32_t width, int32_t height)
{
    bmp::Picture picture = bmp::blankPicture(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            picture.at(x, y) = static_cast<uint8_t>((x / 3 + y / 2) % 5 == 0 ? 255 : (x * 5 + y / 2) % 16);
    bmp::doubleLines(picture);
    return bmp::encode(picture);
}

std::vector<uint8_t> withField(std::vector<uint8_t> file, size_t offset, int32_t value)
{
    bmp::putInt32(file, offset, value);
    return file;
}

struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<Seed> converterSeeds()
{
    const std::vector<uint8_t> small = patterned(16, 6);
    std::vector<uint8_t> truncated = patterned(64, 20);
    truncated.resize(600);
    std::vector<uint8_t> tooSmall = small;
    tooSmall.resize(118);
    std::vector<uint8_t> smallest = small;
    smallest.resize(119);
    return {
        {"full-640x400.bmp", bmp::encode(bmp::sampleScreen())},
        {"small-16x6.bmp", small},
        {"one-cell-8x2.bmp", patterned(8, 2)},
        {"strip-640x2.bmp", patterned(640, 2)},
        {"column-8x400.bmp", patterned(8, 400)},
        {"truncated-64x20.bmp", truncated},
        {"size-118.bmp", tooSmall},
        {"size-119.bmp", smallest},
        {"width-0.bmp", withField(small, 18, 0)},
        {"width-negative.bmp", withField(small, 18, -8)},
        {"width-min.bmp", withField(small, 18, INT32_MIN)},
        {"height-0.bmp", withField(small, 22, 0)},
        {"height-topdown.bmp", withField(small, 22, -6)},
        {"height-min.bmp", withField(small, 22, INT32_MIN)},
        {"offbits-0.bmp", withField(small, 10, 0)},
        {"offbits-54.bmp", withField(small, 10, 54)},
        {"offbits-huge.bmp", withField(small, 10, INT32_MAX)},
        {"offbits-negative.bmp", withField(small, 10, -100000)},
        {"offbits-buffer-end.bmp", withField(small, 10, 1048576 - 40)},
        {"bitcount-4.bmp", withField(small, 28, 4)},
        {"colours-0.bmp", withField(small, 46, 0)},
        {"height-402.bmp", withField(small, 22, 402)},
        {"width-636.bmp", withField(small, 18, 636)},
    };
}

void appendToVector(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A small smooth picture with the given number of channels.
std::vector<uint8_t> pixels(int width, int height, int channels)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                out.push_back(static_cast<uint8_t>(c == 3 ? x * 255 / width : (x * 40 + y * 25 + c * 90) % 256));
    return out;
}

std::vector<uint8_t> written(int (*write)(stbi_write_func*, void*, int, int, int, const void*), int width, int height, int channels)
{
    std::vector<uint8_t> out;
    std::vector<uint8_t> p = pixels(width, height, channels);
    write(appendToVector, &out, width, height, channels, p.data());
    return out;
}

std::vector<Seed> importerSeeds()
{
    std::vector<Seed> pictures;
    for (int channels : {1, 2, 3, 4})
        pictures.push_back({"png-" + std::to_string(channels), images::encodePngChannels(12, 6, channels, pixels(12, 6, channels))});
    std::vector<uint8_t> jpeg;
    std::vector<uint8_t> p = pixels(16, 8, 3);
    stbi_write_jpg_to_func(appendToVector, &jpeg, 16, 8, 3, p.data(), 80);
    pictures.push_back({"jpeg", jpeg});
    pictures.push_back({"bmp-24", written(stbi_write_bmp_to_func, 10, 5, 3)});
    pictures.push_back({"tga", written(stbi_write_tga_to_func, 10, 5, 4)});
    pictures.push_back({"screen-grab", patterned(16, 6)});
    std::string pnm = "P6\n4 2\n255\n";
    for (int i = 0; i < 24; ++i)
        pnm += static_cast<char>(i * 10);
    pictures.push_back({"pnm", std::vector<uint8_t>(pnm.begin(), pnm.end())});
    grf::Picture grf;
    grf.columns = 2;
    grf.lines = 3;
    grf.columnOffset = 39;
    grf.lineOffset = 98;
    grf.palette[1] = {0, 0, 170};
    grf.palette[15] = {255, 255, 255};
    grf.pixelBytes = {0x00, 0xF0, 0x00, 0x55, 0x0F, 0x00};
    grf.attributes = {0x4F, 0x47, 0x4F, 0x47, 0x47, 0xFF};
    pictures.push_back({"grf", grf::encode(grf)});
    // Each picture after a byte of options: none, ordered, diffusion, a
    // small limit, a GRF name.
    std::vector<Seed> seeds;
    for (const Seed& picture : pictures)
        for (uint8_t options : {0x08, 0x19, 0x2A, 0x30, 0x7C}) {
            std::vector<uint8_t> bytes = {options};
            bytes.insert(bytes.end(), picture.bytes.begin(), picture.bytes.end());
            char name[64];
            std::snprintf(name, sizeof name, "%s-%02x", picture.name.c_str(), options);
            seeds.push_back({name, bytes});
        }
    return seeds;
}

} // namespace

int main(int argc, char** argv)
{
    bool importer = argc == 3 && std::strcmp(argv[1], "--importer") == 0;
    if (argc != 2 && !importer) {
        std::fprintf(stderr, "usage: make_corpus [--importer] DIRECTORY\n");
        return 2;
    }
    std::string dir = argv[argc - 1];
    for (const Seed& seed : importer ? importerSeeds() : converterSeeds())
        if (!bmp::writeFile(dir + "/" + seed.name, seed.bytes)) {
            std::fprintf(stderr, "make_corpus: cannot write %s\n", seed.name.c_str());
            return 1;
        }
    return 0;
}
