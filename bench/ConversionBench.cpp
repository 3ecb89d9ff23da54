// Times the conversion of one file, phase by phase, on a folder of photographs:
//   read     load the file whole and read its header
//   decode   full-size decode into the source bitmap
//   resample size the target and area-average onto it
//   encode   hand the target to the image and compress it
//   save     write the result (atomically) into the output folder
// and then the same file as the program converts it (the decoded rows resampled as they come,
// so decode and resample cannot be timed apart there): "pipeline", read + convert + save,
// at 50 % proportional and at width 800 proportional, quality 90, and prints the ratio of
// the whole job to the codec's own part: (pipeline) / (decode + encode).
//
// usage: conversion-bench [-r ROUNDS] OUT_DIR FILE...
//        conversion-bench --resample-only [-r ROUNDS] FILE...   (the resample alone, at 50 %)
// Each phase of each file is the fastest of ROUNDS rounds (default 3), which filters out the
// noise of a shared machine.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "conversion/ImageConversion.h"
#include "conversion/TargetSize.h"
#include "conversion/resample/Resampler.h"
#include "core/PathNames.h"
#include "jpeg/TJPEGImage.h"
#include "picture/Bitmap.h"
#include "tests/support/WholePictures.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

struct Phases {
    double read = 1e9, decode = 1e9, resample = 1e9, encode = 1e9, save = 1e9;
    double pipeline = 1e9;  // the conversion as the program runs it: read, convert, save
    double Total() const { return read + decode + resample + encode + save; }
    void KeepFastest(const Phases& p) {
        pipeline = std::min(pipeline, p.pipeline);
        read = std::min(read, p.read);
        decode = std::min(decode, p.decode);
        resample = std::min(resample, p.resample);
        encode = std::min(encode, p.encode);
        save = std::min(save, p.save);
    }
};

struct Scenario {
    const char* name;
    kestrova::SizeOptions size;
};

}  // namespace

// The resample alone: each file decoded once, then resampled ROUNDS times; the fastest counts.
int ResampleOnly(int rounds, const std::vector<std::string>& files) {
    using namespace kestrova;
    using namespace kestrova::testing;
    TJPEGImage image;
    Bitmap source, target;
    Resampler resampler;
    double total = 0, megapixels = 0;
    for (const std::string& file : files) {
        image.LoadFromFile(file);
        image.AssignTo(source);
        target.Reset(source.Width() / 2, source.Height() / 2, PixelFormat::Rgb24);
        double best = 1e9;
        for (int round = 0; round < rounds; ++round) {
            const auto t0 = Clock::now();
            ResampleWhole(resampler, source, target);
            best = std::min(best, Seconds(t0, Clock::now()));
        }
        total += best;
        megapixels += source.Width() * static_cast<double>(source.Height()) / 1e6;
    }
    std::printf("resample at 50 %%: %.1f ms for %.1f megapixels (%.2f ns a source pixel)\n",
                total * 1e3, megapixels, total * 1e9 / (megapixels * 1e6));
    return 0;
}

int main(int argc, char** argv) {
    using namespace kestrova;
    using namespace kestrova::testing;
    if (argc > 1 && std::strcmp(argv[1], "--resample-only") == 0) {
        int rounds = 5;
        int first = 2;
        if (argc > 3 && std::strcmp(argv[2], "-r") == 0) {
            rounds = std::max(1, std::atoi(argv[3]));
            first = 4;
        }
        return ResampleOnly(rounds, std::vector<std::string>(argv + first, argv + argc));
    }
    int rounds = 3;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "-r") == 0) {
        rounds = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    if (argc - first < 2) {
        std::fprintf(stderr, "usage: conversion-bench [-r ROUNDS] OUT_DIR FILE...\n");
        return 2;
    }
    const std::string out_dir = argv[first];
    const std::vector<std::string> files(argv + first + 1, argv + argc);

    const Scenario scenarios[] = {
        {"50 % proportional", SizeOptions{SizeMode::Percent, true, "50", ""}},
        {"width 800 proportional", SizeOptions{SizeMode::Pixels, true, "800", ""}},
    };
    ConversionWorkspace workspace;
    TJPEGImage& image = workspace.image;
    Bitmap& source = workspace.source_rows;
    Bitmap& target = workspace.target;
    Resampler& resampler = workspace.resampler;

    for (const Scenario& scenario : scenarios) {
        std::printf("== %s, quality 90, %d rounds (fastest of each phase)\n", scenario.name,
                    rounds);
        std::printf("%-22s %11s %9s %9s %9s %9s %9s %9s %7s\n", "file", "size", "read ms", "decode",
                    "resample", "encode", "save", "pipeline", "ratio");
        Phases sum{0, 0, 0, 0, 0, 0};
        std::vector<Phases> best(files.size());
        for (int round = 0; round < rounds; ++round) {
            for (size_t i = 0; i < files.size(); ++i) {
                Phases p;
                const auto t0 = Clock::now();
                image.LoadFromFile(files[i]);
                const auto t1 = Clock::now();
                const TargetSize size =
                    ComputeTargetSize(image.Width(), image.Height(), scenario.size);
                image.AssignTo(source);
                const auto t2 = Clock::now();
                const int w = TargetPixels(size.width), h = TargetPixels(size.height);
                if (target.Width() != w || target.Height() != h)
                    target.Reset(w, h, PixelFormat::Rgb24);
                ResampleWhole(resampler, source, target);
                const auto t3 = Clock::now();
                image.Assign(target);
                image.SetProgressiveEncoding(false);
                image.Compress();
                const auto t4 = Clock::now();
                image.SaveToFile(JoinOutputPath(out_dir, FileNamePart(files[i])));
                const auto t5 = Clock::now();
                ConversionOptions options;
                options.size = scenario.size;
                const auto t6 = Clock::now();
                ConvertFile(workspace, files[i], OutputLocation{out_dir, FileNamePart(files[i])},
                            options);
                p.pipeline = Seconds(t6, Clock::now());
                p.read = Seconds(t0, t1);
                p.decode = Seconds(t1, t2);
                p.resample = Seconds(t2, t3);
                p.encode = Seconds(t3, t4);
                p.save = Seconds(t4, t5);
                best[i].KeepFastest(p);
            }
        }
        for (size_t i = 0; i < files.size(); ++i) {
            const Phases& p = best[i];
            image.LoadFromFile(files[i]);
            char dims[32];
            std::snprintf(dims, sizeof dims, "%dx%d", image.Width(), image.Height());
            std::printf("%-22s %11s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %7.3f\n",
                        FileNamePart(files[i]).substr(0, 22).c_str(), dims, p.read * 1e3,
                        p.decode * 1e3, p.resample * 1e3, p.encode * 1e3, p.save * 1e3,
                        p.pipeline * 1e3, p.pipeline / (p.decode + p.encode));
            sum.read += p.read;
            sum.decode += p.decode;
            sum.resample += p.resample;
            sum.encode += p.encode;
            sum.save += p.save;
            sum.pipeline += p.pipeline;
        }
        std::printf("%-22s %11s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %7.3f\n", "TOTAL", "",
                    sum.read * 1e3, sum.decode * 1e3, sum.resample * 1e3, sum.encode * 1e3,
                    sum.save * 1e3, sum.pipeline * 1e3, sum.pipeline / (sum.decode + sum.encode));
        std::printf("phases apart: resample + everything else = %.1f %% of decode + encode\n",
                    100.0 * (sum.Total() - sum.decode - sum.encode) / (sum.decode + sum.encode));
        std::printf(
            "as the program converts: resample + everything else = %.1f %% of decode + encode\n\n",
            100.0 * (sum.pipeline - sum.decode - sum.encode) / (sum.decode + sum.encode));
    }
    return 0;
}
