#pragma once
// What the page's JavaScript (mindi_web.js) gives the browser back ends: the canvas, pictures,
// text, sound, fetch and the log. Handles are small integers the page hands out; 0 means none.
#include <cstdint>

extern "C" {
// The canvas in device pixels, and device pixels per CSS pixel.
int mindi_canvas_width();
int mindi_canvas_height();
double mindi_device_pixel_ratio();

// Pictures: a sprite of the baked atlas by name, or one made from straight RGBA pixels.
int mindi_sprite_atlas(const char* name);
int mindi_sprite_pixels(const uint8_t* rgba, int width, int height);
// A label laid out in DejaVu Sans Bold at px pixels, wrapped at wrapPx (0: only at line breaks),
// aligned 0 left, 1 centre, 2 right, in colour rgb (0xRRGGBB), shaped in language lang ("mr").
int mindi_text_make(const char* utf8, int px, int wrapPx, int align, int rgb, const char* lang);
int mindi_text_width(int handle);
int mindi_text_height(int handle);
void mindi_handle_release(int handle);

// A whole number (given in plain decimal) as Intl.NumberFormat writes it in a language, grouped
// or not, into out (NUL-terminated). 0 when the browser cannot (out is then left alone).
int mindi_format_number(const char* language, const char* decimal, int grouped, char* out, int outBytes);

// The browser's languages, most wanted first, as BCP 47 tags joined by commas ("gu-IN,en-GB").
void mindi_browser_languages(char* out, int outBytes);
// Fetches what a language needs (its fonts, and its catalogue into the file system at
// /site/locale/<code>/LC_MESSAGES/mindi.mo), once; mindi_lang_loaded(code, ok) follows.
void mindi_lang_load(const char* code);
// The language shown now (the page's lang) and the tab's name in it.
void mindi_show_language(const char* code, const char* title);

// Draws ops (DRAW_OP_FLOATS floats each) into the canvas: each rectangle of rects (x, y, w, h in
// device pixels) is cleared to black and drawn again, clipped to itself and to area (the design
// space inside the letterbox bars).
void mindi_draw(const float* area, const float* rects, int rectCount, const float* ops, int opCount);

// Sound: a clip from 16-bit PCM; a voice plays one clip at a time.
int mindi_audio_clip(const int16_t* samples, int frames, int channels, int sampleRate);
void mindi_audio_play(int voice, int clip, int loop);
void mindi_audio_stop(int voice);

// fetch(): the reply comes back through mindi_http_done (see http_web.cpp).
void mindi_http_start(int id, const char* url, int post, const char* body, int timeoutMs, int maxBytes);
void mindi_http_cancel(int id);

// The page's WebSocket: news comes back through mindi_ws_opened, mindi_ws_message and mindi_ws_closed
// (see websocket_web.cpp). Text sent before it opens is kept until it does; a connection not open
// within connectTimeoutMs, or a message larger than maxMessageBytes, closes it.
void mindi_ws_open(int id, const char* url, int connectTimeoutMs, int maxMessageBytes);
void mindi_ws_send(int id, const char* text, int bytes);
void mindi_ws_close(int id);

// Puts a text on the clipboard (0 when the page may not); the page's address without its query.
int mindi_copy_text(const char* text);
void mindi_page_address(char* out, int outBytes);

// A log line to the browser's console and the page's own list (level 0 info, 1 warning, 2 error).
void mindi_log(int level, const char* line);
// Keeps the canvas as it is now under a name, for tests (the script's screenshot step).
void mindi_screenshot(const char* name);
// The game asked to end: the page says so and stops.
void mindi_quit();
// Whether the page may fetch url: https://, http:// to loopback, or the page's own origin (which
// serves the profile service). 0 with a reason in `why` (NUL-terminated) when not.
int mindi_url_allowed(const char* url, char* why, int whyBytes);
}

namespace platform::web {

// One draw op for mindi_draw: kind, handle, tint 0xRRGGBB, alpha, the canvas transform
// (a b c d e f) that maps the unit square onto the quad, and its device-pixel bounds.
enum class OpKind { Rect = 0, Sprite = 1, MaskedSprite = 2, Text = 3 };
inline constexpr int DRAW_OP_FLOATS = 14;

}  // namespace platform::web
