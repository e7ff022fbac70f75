#pragma once
// Helpers of the export tests: synthetic pictures, encoded video packets made straight with
// libavcodec (the muxer's input), ffprobe and ffmpeg as judges, and raw frames decoded by ffmpeg.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace media_test {

inline std::string quote(const std::filesystem::path& p) {
    return "'" + p.string() + "'";
}

// Output of a command that must succeed.
inline std::string mustRun(const std::string& command) {
    const auto result = orvex::test::run(command);
    EXPECT_EQ(result.exitCode, 0) << command << "\n" << result.output;
    return result.output;
}

// ffprobe's "key=value" lines of one stream kind ("v:0", "a:0") or of the format.
inline std::string probeStream(const std::filesystem::path& file, const std::string& select) {
    return mustRun("ffprobe -v error -select_streams " + select + " -show_streams " + quote(file));
}
inline std::string probeFormat(const std::filesystem::path& file) {
    return mustRun("ffprobe -v error -show_format " + quote(file));
}
// The value of "key=" in ffprobe's output, empty when missing.
inline std::string probeValue(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return {};
}
// Presentation times (seconds) of the packets of one stream, in file order.
inline std::vector<double> packetTimes(const std::filesystem::path& file, const std::string& select) {
    const std::string out = mustRun("ffprobe -v error -select_streams " + select +
                                    " -show_entries packet=pts_time -of csv=p=0 " + quote(file));
    std::vector<double> times;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line != "N/A") times.push_back(std::stod(line));
    }
    return times;
}
// ffmpeg decodes the whole file and reports nothing.
inline void expectDecodesClean(const std::filesystem::path& file) {
    const auto result = orvex::test::run("ffmpeg -nostdin -v error -i " + quote(file) + " -f null - 2>&1");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "") << file;
}

// A planar 4:2:0 picture with gentle gradients that move with `index`.
inline std::vector<uint8_t> smoothYuv(int w, int h, int index) {
    std::vector<uint8_t> p(size_t(w) * h * 3 / 2);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) p[size_t(y) * w + x] = uint8_t(40 + (x * 3 + y * 2 + index * 4) % 170);
    }
    uint8_t* u = p.data() + size_t(w) * h;
    uint8_t* v = u + size_t(w / 2) * (h / 2);
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            u[size_t(y) * (w / 2) + x] = uint8_t(128 + 60 * std::sin(0.05 * x + 0.1 * index));
            v[size_t(y) * (w / 2) + x] = uint8_t(128 + 60 * std::cos(0.07 * y + 0.1 * index));
        }
    }
    return p;
}

// One encoded video packet.
struct Packet {
    std::vector<uint8_t> bytes;
    int64_t pts = 0;
    bool key = false;
};

// `count` frames of smoothYuv encoded by `encoder` ("libx264", "libx265") into Annex B packets
// with in-band parameter sets, as the recorder's encoder gives them; times in microseconds.
inline std::vector<Packet> encodeVideo(const char* encoder, int w, int h, int count, int fps = 30) {
    std::vector<Packet> packets;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec) return packets;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = w;
    c->height = h;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, 1000000};
    c->framerate = AVRational{fps, 1};
    c->gop_size = fps;
    c->max_b_frames = 0;
    av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    av_opt_set(c->priv_data, "x265-params", "log-level=error", 0);
    if (avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return packets;
    }
    AVFrame* frame = av_frame_alloc();
    frame->width = w;
    frame->height = h;
    frame->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    auto drain = [&] {
        while (avcodec_receive_packet(c, pkt) == 0) {
            packets.push_back({std::vector<uint8_t>(pkt->data, pkt->data + pkt->size), pkt->pts,
                               (pkt->flags & AV_PKT_FLAG_KEY) != 0});
            av_packet_unref(pkt);
        }
    };
    for (int i = 0; i < count; ++i) {
        av_frame_make_writable(frame);
        const auto pic = smoothYuv(w, h, i);
        for (int y = 0; y < h; ++y)
            std::copy_n(&pic[size_t(y) * w], w, frame->data[0] + y * frame->linesize[0]);
        const uint8_t* u = pic.data() + size_t(w) * h;
        const uint8_t* v = u + size_t(w / 2) * (h / 2);
        for (int y = 0; y < h / 2; ++y) {
            std::copy_n(u + size_t(y) * (w / 2), w / 2, frame->data[1] + y * frame->linesize[1]);
            std::copy_n(v + size_t(y) * (w / 2), w / 2, frame->data[2] + y * frame->linesize[2]);
        }
        frame->pts = int64_t(i) * 1000000 / fps;
        avcodec_send_frame(c, frame);
        drain();
    }
    avcodec_send_frame(c, nullptr);
    drain();
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    return packets;
}

// Every frame of a file's first video stream as planar 4:2:0 bytes, decoded by ffmpeg without
// any range or matrix conversion.
inline std::vector<std::vector<uint8_t>> decodeFrames(const std::filesystem::path& file, int w, int h) {
    const auto raw = orvex::test::tempDir() / (file.stem().string() + ".yuv");
    mustRun("ffmpeg -nostdin -v error -y -i " + quote(file) + " -map 0:v:0 -f rawvideo -pix_fmt yuv420p " +
            quote(raw));
    const std::string bytes = orvex::test::readFile(raw);
    const size_t frameSize = size_t(w) * h * 3 / 2;
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at + frameSize <= bytes.size(); at += frameSize) {
        frames.emplace_back(bytes.begin() + at, bytes.begin() + at + frameSize);
    }
    return frames;
}

// Signed 16-bit samples of a file's first audio stream, as ffmpeg decodes them, channels
// interleaved at the stream's own rate.
inline std::vector<int16_t> decodeAudio(const std::filesystem::path& file) {
    const auto raw = orvex::test::tempDir() / (file.stem().string() + ".pcm");
    mustRun("ffmpeg -nostdin -v error -y -i " + quote(file) + " -map 0:a:0 -f s16le -acodec pcm_s16le " +
            quote(raw));
    const std::string bytes = orvex::test::readFile(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Power of one frequency over a stretch of samples (Goertzel), relative to the stretch's energy:
// near 0.5 for a clean sine of that frequency (a real sine splits over two bins), near 0 else.
inline double toneShare(const std::vector<double>& s, size_t from, size_t count, double frequency, int rate) {
    const double w = 2 * M_PI * frequency / rate;
    std::complex<double> acc = 0;
    double energy = 0;
    for (size_t i = 0; i < count; ++i) {
        acc += s[from + i] * std::polar(1.0, -w * double(i));
        energy += s[from + i] * s[from + i];
    }
    return energy <= 0 ? 0 : std::norm(acc) / (double(count) * energy);
}

}  // namespace media_test
