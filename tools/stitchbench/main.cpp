// orvex_stitchbench: how long the stitching library takes to build both two-lens meshes of the
// synthetic camera (the built-in device text) and to copy them out through the C interface,
// the way the lens drawable does for every opened media.
//   orvex_stitchbench [--iterations N] [--text TEXT]
// Prints the median and the fastest time of each step in microseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "stitch/BuiltinParamTexts.h"
#include "stitch/MapPanoApi.h"
#include "stitch/MapPanoBase.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

// One timed step with one sample per iteration. report() sorts the samples in place, so iteration
// order is lost, and it needs at least one sample, since it reads the middle and the front without
// a check.
struct Series {
    const char* name;
    std::vector<double> samples;

    void report() {
        std::sort(samples.begin(), samples.end());
        // With an even count this takes the upper of the two middle samples: 200 samples give
        // index 100, the 101st smallest, with no averaging.
        std::printf("%-44s median %9.1f us   fastest %9.1f us\n", name, samples[samples.size() / 2],
                    samples.front());
    }
};

}  // namespace

int main(int argc, char** argv) {
    int iterations = 200;
    std::string text = builtinDeviceParamText();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given as the last word has no value to read, so it falls through to the usage
        // message.
        if (arg == "--iterations" && i + 1 < argc) {
            iterations = std::atoi(argv[++i]);
        } else if (arg == "--text" && i + 1 < argc) {
            text = argv[++i];
        } else {
            std::fprintf(stderr, "usage: orvex_stitchbench [--iterations N] [--text TEXT]\n");
            return 2;
        }
    }
    // atoi gives 0 for text that is not a number, so "abc" ends here too. Passing this check also
    // guarantees each series a sample before report().
    if (iterations < 1) {
        std::fprintf(stderr, "orvex_stitchbench: --iterations needs a positive number\n");
        return 2;
    }

    Series create{"createMapPano (parse, decipher, rays) x2"}, refresh{"refreshMeshCopyToOpenGL x2"},
        generate{"generateMesh x2"}, copy{"copyMeshDataToCSharp x2"},
        total{"both meshes as the lens drawable builds them"};
    std::vector<float> positions, texcoords;
    std::vector<int32_t> indices;
    // The copy call gets bare pointers without sizes, so these buffers have the full grid and
    // index capacity from the start. Allocating them here keeps that cost out of the timings.
    std::vector<float> rawPositions(algo::kGridFloats), rawTexcoords(algo::kGridFloats);
    std::vector<int32_t> rawIndices(algo::kMaxIndices);
    long long checksum = 0;

    for (int it = 0; it < iterations; ++it) {
        const auto t0 = Clock::now();
        void* lenses[2];
        for (int lens = 0; lens < 2; ++lens) lenses[lens] = createMapPano(20, lens, text.c_str(), false);
        const auto t1 = Clock::now();
        for (void* h : lenses) {
            refreshMeshCopyToOpenGL(h, 0, &positions, &texcoords, &indices);
            checksum += static_cast<long long>(indices.size());
        }
        const auto t2 = Clock::now();
        int vertices = 0, count = 0;
        for (void* h : lenses) generateMesh(h, 0, &vertices, &count);
        const auto t3 = Clock::now();
        for (void* h : lenses)
            copyMeshDataToCSharp(h, rawPositions.data(), rawTexcoords.data(), rawIndices.data());
        // Release lies between t4 and t5 and counts only in the total, which leaves out t2 to t4.
        // If t0 to t5 were 0, 300, 400, 450, 470 and 480, the total would be 480 - 70 = 410: 300
        // to create, 100 to refresh and 10 to release.
        const auto t4 = Clock::now();
        for (void* h : lenses) relesaeMapPano(h);
        const auto t5 = Clock::now();
        create.samples.push_back(micros(t0, t1));
        refresh.samples.push_back(micros(t1, t2));
        generate.samples.push_back(micros(t2, t3));
        copy.samples.push_back(micros(t3, t4));
        // The lens drawable creates, refreshes once and releases.
        total.samples.push_back(micros(t0, t5) - micros(t2, t4));
        // Folding results into a printed number gives the timed work a visible use. The raw
        // buffers are shared by both lenses, so the texture coordinate read here is what remains
        // after the second lens's copy.
        checksum += count + static_cast<long long>(rawTexcoords[1000] * 1000);
    }

    std::printf("stitch mesh benchmark: %d iterations, %d vertices and up to %d indices per lens\n",
                iterations, algo::kGridVertices, algo::kMaxIndices);
    create.report();
    refresh.report();
    generate.report();
    copy.report();
    total.report();
    std::printf("(checksum %lld)\n", checksum);
    return 0;
}
