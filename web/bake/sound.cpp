/*
 * Turns a clip of interleaved 16-bit samples into one Ogg Vorbis stream held in memory. Samples go
 * to libvorbis in chunks, its blocks become packets, and libogg gathers those into pages that are
 * appended to the result. The three header packets must come before any audio, and a final empty
 * chunk tells the encoder to finish.
 */
#include "sound.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdlib>

namespace bake {

std::vector<uint8_t> encodeVorbis(const platform::PcmClip& clip, float quality) {
    std::vector<uint8_t> out;
    // Only mono and stereo are taken; anything else gives the empty result that callers read as
    // failure.
    if (clip.channels < 1 || clip.channels > 2 || clip.sampleRate <= 0) return out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, clip.channels, clip.sampleRate, std::clamp(quality, -0.1f, 1.0f)) !=
        0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", "Mindi");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x4d494e44);  // any serial will do: one stream
    // Copies at once, because a page points into the stream's own buffers, which later calls
    // reuse.
    auto take = [&out](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, commentPacket, codebook;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebook);
    // These are flushed out below without waiting for a full page, so the audio starts on a fresh
    // one, as the format demands.
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebook);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) take(page);

    const size_t frames = clip.frames();
    const size_t CHUNK = 4096;
    bool ended = false;
    for (size_t at = 0; !ended;) {
        // 10000 frames go in as 4096, 4096, 1808 and then 0.
        const size_t n = std::min(CHUNK, frames - at);
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0);  // the end of the stream
        } else {
            // The encoder wants one float array per channel, from -1 to 1: a sample of 16384
            // becomes 0.5.
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < clip.channels; ++c)
                    buffer[c][i] = clip.samples[(at + i) * clip.channels + c] / 32768.0f;
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            at += n;
        }
        // A chunk may complete several blocks or none, so all that are ready are drained before
        // more samples go in.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    take(page);
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
        // Ends the loop even if no page carried the end mark.
        if (n == 0 && !ended) {
            while (ogg_stream_flush(&stream, &page) != 0) take(page);
            ended = true;
        }
    }
    // Released in reverse order of set-up, since the encoder state refers to `info`.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace bake
