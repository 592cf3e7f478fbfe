/* Proves the Windows media libraries of scripts/windows-deps.sh work: it
 * decodes raw H.264 and H.265 streams through libavformat and libavcodec,
 * scales a picture with libswscale, sets up a resampler, plays sound through
 * SDL's disk driver and draws a line and text with cairo.
 *
 *     smoke STREAM.h264 STREAM.h265 SOUND.raw
 *
 * Prints one line per part and exits with 0 when each did its work. */
#include <SDL.h>
#include <cairo.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>

#include <stdio.h>
#include <string.h>

/* Pictures decoded from a raw stream of the given demuxer, or -1. */
static int decodeStream(const char *path, const char *format, int *width, int *height) {
    /* Must be NULL, so that avformat_open_input allocates the context itself. When that call fails
       it leaves nothing to free, hence the plain return. */
    AVFormatContext *input = NULL;
    if (avformat_open_input(&input, path, av_find_input_format(format), NULL) < 0)
        return -1;
    /* Stays -1 until the decoder is open, so every earlier jump to `done` reports a failure. The
       pointers freed there are all set before the first jump. */
    int pictures = -1;
    AVCodecContext *decoder = NULL;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    /* With exactly one stream, the packets need no check of their stream index. */
    if (avformat_find_stream_info(input, NULL) < 0 || input->nb_streams != 1)
        goto done;
    const AVCodec *codec = avcodec_find_decoder(input->streams[0]->codecpar->codec_id);
    decoder = codec ? avcodec_alloc_context3(codec) : NULL;
    if (!decoder || avcodec_parameters_to_context(decoder, input->streams[0]->codecpar) < 0)
        goto done;
    /* Frame threads hand pictures out with a delay, so some arrive only when the decoder is
       drained at the end. */
    decoder->thread_count = 2; /* the w32threads frame threads */
    if (avcodec_open2(decoder, codec, NULL) < 0)
        goto done;
    pictures = 0;
    for (int end = 0; !end;) {
        /* The end of the input does not leave the loop at once: this last pass sends NULL, which
           starts the drain, and the inner loop then collects the remaining pictures. */
        end = av_read_frame(input, packet) < 0;
        if (avcodec_send_packet(decoder, end ? NULL : packet) < 0 && !end) {
            pictures = -1;
            goto done;
        }
        /* The decoder keeps its own reference to the data, so the packet can be emptied for the
           next read. */
        av_packet_unref(packet);
        /* Takes every picture that is ready, so that the decoder has room for the next packet. */
        while (avcodec_receive_frame(decoder, frame) == 0) {
            *width = frame->width;
            *height = frame->height;
            ++pictures;
        }
    }
done:
    /* Reached on success and failure alike; these functions accept a pointer that is still NULL. */
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
    return pictures;
}

static int scaleAndResample(void) {
    struct SwsContext *scale = sws_getContext(64, 48, AV_PIX_FMT_YUV420P, 32, 24, AV_PIX_FMT_RGB24,
                                              SWS_BILINEAR, NULL, NULL, NULL);
    uint8_t y[64 * 48], u[32 * 24], v[32 * 24], rgb[32 * 24 * 3];
    /* In limited-range YUV, luma 235 with both chroma planes at 128 is white. The RGB result
       should be near 255, and the check for more than 250 leaves room for rounding. */
    memset(y, 235, sizeof y); /* white */
    memset(u, 128, sizeof u);
    memset(v, 128, sizeof v);
    const uint8_t *planes[] = {y, u, v};
    const int strides[] = {64, 32, 32};
    uint8_t *out[] = {rgb};
    const int outStride[] = {32 * 3};
    const int rows = scale ? sws_scale(scale, planes, strides, 0, 48, out, outStride) : 0;
    sws_freeContext(scale);

    SwrContext *resampler = NULL;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    /* Only the setup from 8000 to 48000 Hz is tried; no samples are converted. */
    const int ok = swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_S16, 48000, &mono,
                                       AV_SAMPLE_FMT_S16, 8000, 0, NULL) == 0 &&
                   swr_init(resampler) == 0;
    swr_free(&resampler);
    printf("swscale: %d rows, pixel %d,%d,%d; swresample: %s\n", rows, rgb[0], rgb[1], rgb[2],
           ok ? "ok" : "failed");
    return rows == 24 && rgb[0] > 250 && rgb[1] > 250 && rgb[2] > 250 && ok;
}

/* Runs on SDL's audio thread and adds up the bytes through userdata, which points at the counter
   in playSound. */
static void fillSilence(void *userdata, Uint8 *stream, int len) {
    memset(stream, 0, (size_t)len);
    *(int *)userdata += len;
}

static int playSound(const char *path) {
    /* Both variables must be set before SDL_Init, which chooses the driver. */
    SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
    SDL_setenv("SDL_DISKAUDIOFILE", path, 1);
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        printf("SDL_Init: %s\n", SDL_GetError());
        return 0;
    }
    int bytes = 0;
    SDL_AudioSpec want = {.freq = 8000,
                          .format = AUDIO_S16SYS,
                          .channels = 1,
                          .samples = 256,
                          .callback = fillSilence,
                          .userdata = &bytes};
    SDL_AudioSpec have;
    /* With 0 as allowed changes, SDL converts if needed and the callback sees the wanted format:
       256 mono samples of 2 bytes are 512 bytes a call, so 2048 bytes take four calls. */
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(NULL, 0, &want, &have, 0);
    if (device != 0) {
        /* A newly opened device is paused and calls no callback until this. */
        SDL_PauseAudioDevice(device, 0);
        for (int i = 0; i < 100; ++i) {
            /* The lock keeps the callback from running while the counter is read. The loop waits
               for about 2 s at most, 100 times 20 ms. */
            SDL_LockAudioDevice(device);
            const int played = bytes;
            SDL_UnlockAudioDevice(device);
            if (played >= 2048)
                break;
            SDL_Delay(20);
        }
        /* No callback runs after this, so `bytes` can be read without the lock and may go out of
           scope. */
        SDL_CloseAudioDevice(device);
    }
    printf("SDL %s: driver %s, %d bytes played\n", device ? "ok" : SDL_GetError(),
           SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "none", bytes);
    SDL_Quit();
    return device != 0 && bytes >= 2048;
}

/* Pixels of the image that are not transparent. */
static int paintedPixels(cairo_surface_t *surface) {
    /* Completes pending drawing before the pixels are read directly. */
    cairo_surface_flush(surface);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    int painted = 0;
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(surface); ++x)
            painted += ((const uint32_t *)(data + y * stride))[x] != 0;
    return painted;
}

static int draw(void) {
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 1, 0, 0, 1);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, 0, 32);
    cairo_line_to(cr, 64, 32);
    cairo_stroke(cr);
    cairo_surface_flush(surface);
    const uint32_t *row = (const uint32_t *)(cairo_image_surface_get_data(surface) +
                                             31 * cairo_image_surface_get_stride(surface));
    const uint32_t onLine = row[10];
    const int line = paintedPixels(surface);

    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 20);
    cairo_move_to(cr, 4, 24);
    cairo_show_text(cr, "Ag");
    /* Counts only newly painted pixels; text falling on the line would not add to the number. */
    const int text = paintedPixels(surface) - line;
    /* An error sticks to the context, so this one check covers the drawing calls above. It has to
       be read before the context is destroyed. */
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    printf("cairo %s: line pixel %08x, %d line pixels, %d text pixels\n",
           cairo_status_to_string(status), (unsigned)onLine, line, text);
    return status == CAIRO_STATUS_SUCCESS && onLine == 0xffff0000u && line == 128 && text > 20;
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: smoke STREAM.h264 STREAM.h265 SOUND.raw\n");
        return 2;
    }
    int ok = 1;
    const char *formats[] = {"h264", "hevc"};
    for (int i = 0; i < 2; ++i) {
        int width = 0, height = 0;
        const int pictures = decodeStream(argv[1 + i], formats[i], &width, &height);
        printf("%s: %d pictures of %dx%d\n", formats[i], pictures, width, height);
        /* &= does not short-circuit, so later parts still run and print their line after one has
           failed. */
        ok &= pictures == 10 && width == 160 && height == 120;
    }
    ok &= scaleAndResample();
    ok &= playSound(argv[3]);
    ok &= draw();
    printf("%s\n", ok ? "all parts work" : "FAILED");
    return ok ? 0 : 1;
}
