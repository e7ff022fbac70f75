// orvex_onecut_templates: writes the one-cut template folder the program reads beside itself.
//
//   orvex_onecut_templates --out <folder>
//
// <folder>/Template/<type>/<name>.tem   the key-frame text: one kept range as long as the template
//                                        and two view key frames (a slow turn over the clip)
// <folder>/Template/<type>/<name>.mp4   the music: AAC, 48 kHz stereo, a tone of kToneHz pulsing
//                                        twice a second, exactly as long as the template
// <folder>/Template/<type>/<name>.<w>_<h>_<fps>.png
//                                        the thumbnail: a sprite sheet of kSpriteFrames frames
// <folder>/Template/templates.json      what was written (type, name, length, tone), for tests
//
// Everything is computed here; nothing is read from anywhere else.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Generates a small library of templates from the table kTemplates. For each recipe, main creates
// the activity folder, then has writeKeyFrames, writeMusic and writeSprite produce the files that
// share the recipe's name. The writers report failure through their return value, and the first
// failure ends the run with exit code 1 before the manifest is written. The recipe's length drives
// both the key-frame times and the number of audio samples, which keeps the two in step.
constexpr double kToneHz = 440.0;
constexpr int kRate = 48000;
constexpr int kSpriteW = 120;
constexpr int kSpriteH = 90;
// Affects no drawing: it is only recorded in the sprite's file name and the manifest. Eight frames
// at this rate last one second.
constexpr int kSpriteFps = 8;
constexpr int kSpriteColumns = 4;
// Must stay above 1, because the disc's step in writeSprite divides by kSpriteFrames - 1.
constexpr int kSpriteFrames = 8;

// One row of the table. type and name together form the output path, so a pair must be unique or
// the later row would overwrite the earlier one's files.
struct TemplateRecipe {
    const char* type;  // the activity folder
    const char* name;
    int seconds;         // the template's length
    float turnDegrees;   // the view's turn from the start to the middle
    cv::Scalar colour;   // the thumbnail's ground, BGR
};

const TemplateRecipe kTemplates[] = {
    {"ski", "ski01", 15, 40, {200, 140, 60}},
    {"ski", "ski02", 10, -30, {220, 180, 120}},
    {"motorcycle", "moto01", 12, 60, {40, 60, 170}},
    {"bicycle", "bike01", 12, 30, {60, 150, 60}},
    {"vlog", "vlog01", 10, 20, {150, 80, 160}},
    {"grasski", "grass01", 10, -40, {70, 170, 110}},
    {"utv", "utv01", 12, 90, {50, 110, 170}},
};

// Times are in microseconds. For ski01, 15 seconds give length 15000000 and middle 7500000, so the
// second key frame spans 7500000 to 7501001 with rx = 40, while the first starts at 0 with rx = 0.
bool writeKeyFrames(const fs::path& path, const TemplateRecipe& t) {
    const long long length = static_cast<long long>(t.seconds) * 1000000;
    const long long middle = length / 2;
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "type=head;desc=%s\n", t.name);
    std::fprintf(f, "type=ctvd;wid=0;t0=0;t1=%lld\n", length);
    std::fprintf(f,
                 "type=mkpt;wid=0;t0=0;t1=1001;trans=3;rx=%f;ry=%f;rz=%f;scale=%f;fov=%f;distance=%f\n", 0.0,
                 0.0, 0.0, 100.0, 0.0, 0.0);
    std::fprintf(f,
                 "type=mkpt;wid=0;t0=%lld;t1=%lld;trans=3;rx=%f;ry=%f;rz=%f;scale=%f;fov=%f;distance=%f\n",
                 middle, middle + 1001, static_cast<double>(t.turnDegrees), 0.0, 0.0, 100.0, 0.0, 0.0);
    // Buffered text may reach the disk only on closing, so the result of fclose decides whether
    // the write succeeded.
    return std::fclose(f) == 0;
}

bool writeSprite(const fs::path& folder, const TemplateRecipe& t, std::string& fileName) {
    // Rounds up so that a partly filled last row still gets space: (8 + 3) / 4 = 2 rows, which
    // makes the sheet 480 x 180.
    const int rows = (kSpriteFrames + kSpriteColumns - 1) / kSpriteColumns;
    cv::Mat sheet(rows * kSpriteH, kSpriteColumns * kSpriteW, CV_8UC3, cv::Scalar(0, 0, 0));
    for (int i = 0; i < kSpriteFrames; ++i) {
        // frame is a view into sheet, so drawing on it changes the sheet directly and is clipped
        // at the cell's edges. Frame 5 lies in column 1, row 1, at pixel (120, 90).
        cv::Mat frame = sheet(cv::Rect((i % kSpriteColumns) * kSpriteW, (i / kSpriteColumns) * kSpriteH, kSpriteW,
                                       kSpriteH));
        frame.setTo(t.colour);
        // A white disc running across the frame, one step per frame, and the template's name.
        const int x = 12 + i * (kSpriteW - 24) / (kSpriteFrames - 1);
        // The centre runs from x = 12 to x = 108 in a cell 120 wide, so a radius of 9 stays inside
        // at both ends.
        cv::circle(frame, {x, kSpriteH / 2 + 10}, 9, cv::Scalar(255, 255, 255), cv::FILLED, cv::LINE_AA);
        cv::putText(frame, t.name, {8, 24}, cv::FONT_HERSHEY_SIMPLEX, 0.6, cv::Scalar(255, 255, 255), 1,
                    cv::LINE_AA);
    }
    // The name carries the cell size and frame rate, as in ski01.120_90_8.png, and goes back to
    // main for the manifest.
    fileName = std::string(t.name) + "." + std::to_string(kSpriteW) + "_" + std::to_string(kSpriteH) + "_" +
               std::to_string(kSpriteFps) + ".png";
    return cv::imwrite((folder / fileName).string(), sheet);
}

// The music: kToneHz in both channels, pulsing in loudness twice a second.
bool writeMusic(const fs::path& path, int seconds) {
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "mp4", path.c_str()) < 0 || !out) return false;
    bool ok = false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    AVCodecContext* enc = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    AVStream* stream = avformat_new_stream(out, nullptr);
    // The loop body runs once; break serves as a jump to the shared cleanup below, with ok still
    // false.
    do {
        if (!enc || !frame || !packet || !stream) break;
        enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        enc->sample_rate = kRate;
        enc->bit_rate = 128000;
        av_channel_layout_default(&enc->ch_layout, 2);
        // One tick is one sample, so a frame's pts is simply the number of its first sample.
        enc->time_base = {1, kRate};
        // This flag must be set before the encoder is opened, since it makes the encoder put its
        // headers in extradata, which the MP4 header needs.
        if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(enc, codec, nullptr) < 0) break;
        if (avcodec_parameters_from_context(stream->codecpar, enc) < 0) break;
        stream->time_base = enc->time_base;
        if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) break;
        if (avformat_write_header(out, nullptr) < 0) break;

        frame->format = enc->sample_fmt;
        frame->sample_rate = kRate;
        av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
        // frame_size is known only once the encoder is open, which is why the buffer is allocated
        // this late.
        frame->nb_samples = enc->frame_size;
        if (av_frame_get_buffer(frame, 0) < 0) break;

        const int64_t total = static_cast<int64_t>(seconds) * kRate;
        bool failed = false;
        // Writes out the packets that are ready. Receiving stops when the encoder wants more input
        // or has finished. Timestamps are rescaled because avformat_write_header may have changed
        // the stream's time base.
        auto drain = [&] {
            while (avcodec_receive_packet(enc, packet) == 0) {
                av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
                packet->stream_index = stream->index;
                if (av_interleaved_write_frame(out, packet) < 0) failed = true;
            }
        };
        for (int64_t at = 0; at < total && !failed; at += enc->frame_size) {
            // The encoder may still hold a reference to the previous buffer, so the frame is made
            // writable before new samples go in.
            if (av_frame_make_writable(frame) < 0) {
                failed = true;
                break;
            }
            // The last frame may be short. With 1024 samples a frame, 15 seconds are 720000
            // samples: the last frame starts at 719872 and holds 128.
            const int n = static_cast<int>(std::min<int64_t>(enc->frame_size, total - at));
            frame->nb_samples = n;
            for (int i = 0; i < n; ++i) {
                // Time comes from the absolute sample number, so the tone runs on without a jump
                // between frames.
                const double t = static_cast<double>(at + i) / kRate;
                // The loudness swings between 0.4 at t = 0 and 0.2 at t = 0.25, which keeps
                // samples well inside -1 to 1.
                const double loud = 0.3 + 0.1 * std::cos(2 * M_PI * 2 * t);
                const float v = static_cast<float>(loud * std::sin(2 * M_PI * kToneHz * t));
                // The sample format is planar, so each channel has its own data plane.
                reinterpret_cast<float*>(frame->data[0])[i] = v;
                reinterpret_cast<float*>(frame->data[1])[i] = v;
            }
            frame->pts = at;
            if (avcodec_send_frame(enc, frame) < 0) failed = true;
            drain();
        }
        // A null frame tells the encoder that the input has ended; the drain after it collects the
        // packets still held back, which must be written before the trailer.
        avcodec_send_frame(enc, nullptr);
        drain();
        if (failed || av_write_trailer(out) < 0) break;
        ok = true;
    } while (false);
    // Reached on success and failure alike. The file is closed first because its handle belongs to
    // out, which is freed last.
    if (out && out->pb) avio_closep(&out->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    avformat_free_context(out);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    fs::path outDir;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0) outDir = argv[i + 1];
    }
    if (outDir.empty()) {
        std::fprintf(stderr, "usage: orvex_onecut_templates --out <folder>\n");
        return 2;
    }
    const fs::path root = outDir / "Template";
    nlohmann::json manifest = nlohmann::json::array();
    for (const TemplateRecipe& t : kTemplates) {
        const fs::path folder = root / t.type;
        std::error_code ec;
        fs::create_directories(folder, ec);
        std::string sprite;
        // The order matters only in that ec is tested first: with no folder, none of the writers
        // is called.
        if (ec || !writeKeyFrames(folder / (std::string(t.name) + ".tem"), t) ||
            !writeMusic(folder / (std::string(t.name) + ".mp4"), t.seconds) || !writeSprite(folder, t, sprite)) {
            std::fprintf(stderr, "orvex_onecut_templates: could not write %s/%s under %s\n", t.type, t.name,
                         root.c_str());
            return 1;
        }
        manifest.push_back({{"type", t.type},
                            {"name", t.name},
                            {"length_us", static_cast<long long>(t.seconds) * 1000000},
                            {"tone_hz", kToneHz},
                            {"thumbnail", sprite},
                            {"sprite", {kSpriteW, kSpriteH, kSpriteFps, kSpriteFrames}}});
    }
    // Written after the loop, so the manifest lists templates whose files were all reported as
    // written.
    std::ofstream(root / "templates.json") << manifest.dump(2) << "\n";
    return 0;
}
