// The encoder of films through libavformat, libavcodec and libswscale. Each frame is converted
// from 32-bit pixels to the codec's format (yuv420p by swscale, or indices into the frame's own
// palette for GIF), stamped with its index in the codec's time base of 1/fps, sent to the
// encoder, and every packet it gives is rescaled to the stream's time base and written.
#include "film/film.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace viruraz::film {

namespace {

std::string av_text(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof text);
    return text;
}

// The descriptor as libavformat's output: writes and seeks go straight to the system.
int write_packet(void* opaque, std::uint8_t* buf, int size) { // not const in FFmpeg 5
    const int fd = *static_cast<int*>(opaque);
    int done     = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, buf + done, std::size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return AVERROR(errno);
        done += int(n);
    }
    return size;
}

std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? std::int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : std::int64_t(at);
}

} // namespace

std::optional<Container> container_of(const std::filesystem::path& name) {
    std::string ext = name.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".mp4")
        return Container::mp4;
    if (ext == ".webm")
        return Container::webm;
    if (ext == ".gif")
        return Container::gif;
    return std::nullopt;
}

const char* container_name(Container c) {
    switch (c) {
    case Container::mp4:
        return "MP4 (H.264)";
    case Container::webm:
        return "WebM (VP9)";
    case Container::gif:
        return "GIF";
    }
    return "";
}

struct FilmWriter::Impl {
    int fd = -1;
    Container container{};
    int src_w = 0, src_h = 0; // the pictures
    int w = 0, h = 0;         // the film, even
    AVFormatContext* fmt  = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream      = nullptr;
    AVFrame* frame        = nullptr;
    AVPacket* packet      = nullptr;
    SwsContext* sws       = nullptr;
    std::vector<std::uint32_t> padded; // the picture at the film's size
    long long frames = 0;
    std::string error;    // the first error met: every later call returns it
    bool header  = false; // written: the trailer must follow
    bool trailer = false; // written
    bool drained = false;

    ~Impl() {
        // A film given up after its header (an error, or never finished) still has its
        // trailer written: only that frees what the muxer keeps of its packets.
        if (header && !trailer)
            av_write_trailer(fmt);
        sws_freeContext(sws);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (fmt != nullptr) {
            if (fmt->pb != nullptr) {
                av_freep(&fmt->pb->buffer);
                avio_context_free(&fmt->pb);
            }
            avformat_free_context(fmt);
        }
    }

    std::optional<std::string> fail(std::string_view what, int err) {
        if (error.empty())
            error = fmt::format("{}: {}", what, av_text(err));
        return error;
    }

    // Every packet the encoder has ready, written in the stream's time base.
    std::optional<std::string> write_packets() {
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return std::nullopt;
            if (got < 0)
                return fail("the encoder failed", got);
            if (packet->duration == 0)
                packet->duration = 1; // one frame, in the codec's time base
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int wrote      = av_interleaved_write_frame(fmt, packet);
            if (wrote < 0) {
                av_packet_unref(packet);
                return fail("the film could not be written", wrote);
            }
        }
    }

    // The picture at the film's size: the last column and row repeated into the padding.
    const std::uint32_t* pad(const std::uint32_t* pixels, std::ptrdiff_t stride) {
        if (w == src_w && h == src_h && stride == std::ptrdiff_t(sizeof(std::uint32_t)) * w)
            return pixels;
        padded.resize(std::size_t(w) * std::size_t(h));
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                reinterpret_cast<const std::uint8_t*>(pixels) + std::min(y, src_h - 1) * stride);
            std::uint32_t* out = padded.data() + std::size_t(y) * std::size_t(w);
            std::copy(row, row + src_w, out);
            std::fill(out + src_w, out + w, row[src_w - 1]);
        }
        return padded.data();
    }

    // A GIF frame: each pixel the index of its colour in the frame's palette, the colours in
    // the order they are met. A plot has a few dozen colours; past 256 a colour takes the
    // nearest one already there.
    void to_palette(const std::uint32_t* pixels) {
        std::unordered_map<std::uint32_t, std::uint8_t> index;
        auto* palette = reinterpret_cast<std::uint32_t*>(frame->data[1]);
        std::fill(palette, palette + 256, 0xff000000u);
        int used = 0;
        for (int y = 0; y < h; ++y) {
            std::uint8_t* out = frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0];
            for (int x = 0; x < w; ++x) {
                const std::uint32_t c =
                    pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] | 0xff000000u;
                auto it = index.find(c);
                if (it == index.end()) {
                    std::uint8_t k = 0;
                    if (used < 256) {
                        k          = std::uint8_t(used++);
                        palette[k] = c;
                    } else {
                        k = nearest(palette, c);
                    }
                    it = index.emplace(c, k).first;
                }
                out[x] = it->second;
            }
        }
    }

    static std::uint8_t nearest(const std::uint32_t* palette, std::uint32_t c) {
        const auto channel = [](std::uint32_t v, int shift) { return int((v >> shift) & 0xff); };
        int best = 0, best_d = 1 << 30;
        for (int k = 0; k < 256; ++k) {
            int d = 0;
            for (int shift : {0, 8, 16}) {
                const int e = channel(palette[k], shift) - channel(c, shift);
                d += e * e;
            }
            if (d < best_d) {
                best   = k;
                best_d = d;
            }
        }
        return std::uint8_t(best);
    }
};

FilmWriter::FilmWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FilmWriter::~FilmWriter() = default;

Result<std::unique_ptr<FilmWriter>> FilmWriter::open(int fd, Container c, int width, int height,
                                                     double fps) {
    if (width < 2 || height < 2)
        return failure(fmt::format("a film of {} × {} pixels is too small", width, height));
    if (!(fps >= kLeastFps && fps <= kMostFps))
        return failure(
            fmt::format("{} frames a second is not from {} to {}", fps, kLeastFps, kMostFps));
    // The encoders' statistics and notes would fill the run's messages: errors only, which
    // come back through the calls' results anyway.
    av_log_set_level(AV_LOG_ERROR);
    auto f       = std::make_unique<Impl>();
    f->fd        = fd;
    f->container = c;
    f->src_w     = width;
    f->src_h     = height;
    f->w         = width + width % 2;
    f->h         = height + height % 2;

    const char* format_name = c == Container::mp4 ? "mp4" : c == Container::webm ? "webm" : "gif";
    const AVCodec* encoder  = c == Container::mp4    ? avcodec_find_encoder_by_name("libx264")
                              : c == Container::webm ? avcodec_find_encoder_by_name("libvpx-vp9")
                                                     : avcodec_find_encoder(AV_CODEC_ID_GIF);
    if (encoder == nullptr)
        return failure(fmt::format("this FFmpeg has no encoder for {}", container_name(c)));
    if (const int e = avformat_alloc_output_context2(&f->fmt, nullptr, format_name, nullptr); e < 0)
        return failure(fmt::format("no {} container: {}", container_name(c), av_text(e)));

    f->codec         = avcodec_alloc_context3(encoder);
    f->codec->width  = f->w;
    f->codec->height = f->h;
    // The time base 1/fps as a ratio of small integers (30000/1001 for 29.97).
    const AVRational rate  = av_d2q(fps, 100000);
    f->codec->time_base    = av_inv_q(rate);
    f->codec->framerate    = rate;
    f->codec->pix_fmt      = c == Container::gif ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;
    f->codec->thread_count = 1; // the run has the other cores; and the film the same bytes
    f->codec->gop_size     = std::max(1, int(fps * 10)); // a key frame every ten seconds
    if ((f->fmt->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        f->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (c == Container::mp4) {
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "x264-params", "trellis=0", 0); // most of the encoder's time
        av_dict_set(&options, "crf", "26", 0);
        av_dict_set(&options, "tune", "animation", 0);
    } else if (c == Container::webm) {
        // Fast settings: a film must not cost more than the run it shows.
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "8", 0);
        av_dict_set(&options, "crf", "32", 0);
        av_dict_set(&options, "b", "0", 0);
    }
    const int opened = avcodec_open2(f->codec, encoder, &options);
    av_dict_free(&options);
    if (opened < 0)
        return failure(
            fmt::format("the {} encoder could not start: {}", container_name(c), av_text(opened)));

    f->stream = avformat_new_stream(f->fmt, nullptr);
    if (f->stream == nullptr)
        return failure("no stream in the film");
    f->stream->time_base      = f->codec->time_base;
    f->stream->avg_frame_rate = rate;
    avcodec_parameters_from_context(f->stream->codecpar, f->codec);

    constexpr int kBuffer = 1 << 16;
    auto* buffer          = static_cast<unsigned char*>(av_malloc(kBuffer));
    f->fmt->pb = avio_alloc_context(buffer, kBuffer, 1, &f->fd, nullptr, write_packet, seek);
    if (f->fmt->pb == nullptr) {
        av_free(buffer);
        return failure("no memory for the film's output");
    }
    f->fmt->pb->seekable = AVIO_SEEKABLE_NORMAL;
    f->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (const int e = avformat_write_header(f->fmt, nullptr); e < 0)
        return failure("the film's header could not be written: " + av_text(e));
    f->header = true;

    f->frame         = av_frame_alloc();
    f->packet        = av_packet_alloc();
    f->frame->format = f->codec->pix_fmt;
    f->frame->width  = f->w;
    f->frame->height = f->h;
    if (av_frame_get_buffer(f->frame, 0) < 0)
        return failure("no memory for the film's frames");
    if (c != Container::gif) {
        f->sws = sws_getContext(f->w, f->h, AV_PIX_FMT_RGB32, f->w, f->h, AV_PIX_FMT_YUV420P,
                                SWS_POINT, nullptr, nullptr, nullptr);
        if (f->sws == nullptr)
            return failure("no conversion of the pictures to yuv420p");
    }
    return std::unique_ptr<FilmWriter>(new FilmWriter(std::move(f)));
}

std::optional<std::string> FilmWriter::add(const std::uint32_t* pixels, std::ptrdiff_t stride) {
    Impl& f = *impl_;
    if (!f.error.empty())
        return f.error;
    if (f.drained)
        return f.fail("the film is finished", AVERROR(EINVAL));
    if (const int e = av_frame_make_writable(f.frame); e < 0)
        return f.fail("no frame to write into", e);
    const std::uint32_t* picture = f.pad(pixels, stride);
    if (f.container == Container::gif) {
        f.to_palette(picture);
    } else {
        const auto* src        = reinterpret_cast<const std::uint8_t*>(picture);
        const int src_stride[] = {int(sizeof(std::uint32_t)) * f.w};
        sws_scale(f.sws, &src, src_stride, 0, f.h, f.frame->data, f.frame->linesize);
    }
    f.frame->pts = f.frames;
    if (const int e = avcodec_send_frame(f.codec, f.frame); e < 0)
        return f.fail("the encoder took no frame", e);
    ++f.frames;
    return f.write_packets();
}

std::optional<std::string> FilmWriter::finish() {
    Impl& f = *impl_;
    if (!f.error.empty())
        return f.error;
    if (f.drained)
        return std::nullopt;
    f.drained = true;
    if (const int e = avcodec_send_frame(f.codec, nullptr); e < 0)
        return f.fail("the encoder could not be drained", e);
    if (auto e = f.write_packets())
        return e;
    f.trailer = true;
    if (const int e = av_write_trailer(f.fmt); e < 0)
        return f.fail("the film's trailer could not be written", e);
    avio_flush(f.fmt->pb);
    if (f.fmt->pb->error < 0)
        return f.fail("the film could not be written", f.fmt->pb->error);
    return std::nullopt;
}

long long FilmWriter::frames() const { return impl_->frames; }
int FilmWriter::width() const { return impl_->w; }
int FilmWriter::height() const { return impl_->h; }

} // namespace viruraz::film
