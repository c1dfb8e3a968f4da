/*
 * Lays out, measures and draws labels that may mix Latin with Devanagari and Gujarati.
 * scriptRuns() cuts a text into runs of one script, lines() wraps it by the shaped widths of those
 * runs, and renderRuns() draws the pieces of a line on one baseline. Indian runs go through
 * fontconfig, FreeType and HarfBuzz; Latin ones, and Indian ones whose scriptFont() is null, go
 * through SDL_ttf. A text without Indian letters skips the runs and is handed to SDL_ttf whole.
 * Each LabelFonts keeps the fonts it opened until it is destroyed, and measureLabel() renders with
 * a set of its own and remembers the sizes.
 */
#include "platform/text_shaping.h"

#include <fmt/format.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "platform/log.h"
#include "platform/render.h"
#include "platform/text_measure.h"

namespace platform {

namespace {

// One character of UTF-8 text at `at`: its code point and byte length (a bad byte reads as
// U+FFFD, one byte long).
std::pair<char32_t, size_t> decode(std::string_view s, size_t at) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = byte(at);
    if (c < 0x80) return {c, 1};
    // The lead byte gives the length. A stray continuation byte (0x80 to 0xBF) gives 0, and a
    // sequence running past the end of the text is refused before its bytes are read; either way
    // one byte is consumed, so callers always move on.
    size_t n = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (n == 0 || at + n > s.size()) return {0xFFFD, 1};
    // Strips the length bits from the lead byte: for n = 3 the mask is 0x0F. The bytes E0 A4 95
    // then build 0x00, 0x24 and finally 0x0915, six bits at a time.
    char32_t cp = c & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {0xFFFD, 1};
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    return {cp, n};
}

// How a character takes part in choosing a run's script. The first three are strong and bring
// their own script; Neutral and Joiner take that of their surroundings, a Neutral only if that
// script's font has it.
enum class Kind { Devanagari, Gujarati, Letter, Neutral, Joiner };

// The tests run from the particular to the general: the dandas lie inside the Devanagari block, so
// they must be caught before its range check. Whatever no test claims is a Letter, U+FFFD
// included, and so ends up in a Latin run.
Kind kindOf(char32_t c) {
    // The dandas belong to both Indian scripts, as the joiners do to whatever they join.
    if (c == 0x0964 || c == 0x0965) return Kind::Neutral;
    if (c == 0x200C || c == 0x200D) return Kind::Joiner;
    if ((c >= 0x0900 && c <= 0x097F) || (c >= 0xA8E0 && c <= 0xA8FF) || (c >= 0x1CD0 && c <= 0x1CFF))
        return Kind::Devanagari;
    if (c >= 0x0A80 && c <= 0x0AFF) return Kind::Gujarati;
    // Spaces, digits, ASCII punctuation, Latin-1 signs, general punctuation, letter-like signs,
    // arrows, and the multiplication sign: shared by every script's font.
    if (c < 0x80) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        return letter ? Kind::Letter : Kind::Neutral;
    }
    if ((c >= 0xA0 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x206F) ||
        (c >= 0x2190 && c <= 0x21FF) || (c >= 0x2212 && c <= 0x2213))
        return Kind::Neutral;
    return Kind::Letter;
}

Script scriptOfKind(Kind k) {
    return k == Kind::Devanagari ? Script::Devanagari
           : k == Kind::Gujarati ? Script::Gujarati
                                 : Script::Latin;
}

// lines() asks this about the previous character: a consonant after a virama may join it in one
// conjunct, so no cut is made between them.
bool isVirama(char32_t c) {
    return c == 0x094D || c == 0x0ACD;
}

// A vowel sign, virama, nukta or other mark that belongs to the letter before it.
bool isCombining(char32_t c) {
    // U+093D is left out of its range because it stands as a letter of its own. The viramas fall
    // inside the ranges, and the two joiners count as marks, so a cut never lands just before any
    // of these.
    return (c >= 0x0900 && c <= 0x0903) || (c >= 0x093A && c <= 0x094F && c != 0x093D) ||
           (c >= 0x0951 && c <= 0x0957) || (c >= 0x0962 && c <= 0x0963) || (c >= 0x0A81 && c <= 0x0A83) ||
           c == 0x0ABC || (c >= 0x0ABE && c <= 0x0ACD) || (c >= 0x0AE2 && c <= 0x0AE3) || c == 0x200C ||
           c == 0x200D;
}

}  // namespace

const char* scriptTag(Script script) {
    switch (script) {
        case Script::Devanagari:
            return "Deva";
        case Script::Gujarati:
            return "Gujr";
        case Script::Latin:
            break;
    }
    return "Latn";
}

// Stops at the first Indian letter. Dandas and joiners alone do not count, being Neutral and
// Joiner, so a text with only those stays on the plain SDL_ttf path.
bool needsScriptFonts(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        auto [cp, n] = decode(utf8, i);
        Kind k = kindOf(cp);
        if (k == Kind::Devanagari || k == Kind::Gujarati) return true;
        i += n;
    }
    return false;
}

// The runs are byte ranges that cover the text in order without gaps, and neighbours differ in
// script; an empty text gives none. Callers cut the text at these offsets, so each one falls where
// a character starts or at the end of the text.
std::vector<ScriptRun> scriptRuns(std::string_view utf8, const GlyphCover& covers) {
    struct Char {
        char32_t cp;
        size_t at;
        Kind kind;
    };
    std::vector<Char> chars;
    for (size_t i = 0; i < utf8.size();) {
        auto [cp, n] = decode(utf8, i);
        chars.push_back({cp, i, kindOf(cp)});
        i += n;
    }
    // Each character's script: the strong ones their own; the others that of the character before
    // them (at the start, after them) when that script's font has them.
    std::vector<Script> script(chars.size(), Script::Latin);
    std::vector<bool> strong(chars.size(), false);
    // Strong characters are settled in a pass of their own, because a neutral one at the start of
    // the text has to look ahead to them.
    for (size_t i = 0; i < chars.size(); ++i)
        if (chars[i].kind == Kind::Devanagari || chars[i].kind == Kind::Gujarati ||
            chars[i].kind == Kind::Letter) {
            script[i] = scriptOfKind(chars[i].kind);
            strong[i] = true;
        }
    // Holds the last strong script only. A neutral that falls back to Latin does not change it, so
    // the next neutral is again tried in the Indian font. In a Devanagari word followed by " 3",
    // the space and the digit stay in its run if the font covers them.
    std::optional<Script> before;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (strong[i]) {
            before = script[i];
            continue;
        }
        std::optional<Script> take = before;
        if (!take)
            for (size_t j = i + 1; j < chars.size(); ++j)
                if (strong[j]) {
                    take = script[j];
                    break;
                }
        Script s = take.value_or(Script::Latin);
        // Joiners shape with the letters round them whatever the font says.
        if (s != Script::Latin && chars[i].kind != Kind::Joiner && !covers(s, chars[i].cp)) s = Script::Latin;
        script[i] = s;
    }
    std::vector<ScriptRun> runs;
    for (size_t i = 0; i < chars.size(); ++i) {
        // A run ends where the next character starts, so multi-byte characters stay whole and the
        // last run reaches the end of the text.
        size_t end = i + 1 < chars.size() ? chars[i + 1].at : utf8.size();
        if (!runs.empty() && runs.back().script == script[i])
            runs.back().end = end;
        else
            runs.push_back({script[i], chars[i].at, end});
    }
    return runs;
}

// ---- fonts ----------------------------------------------------------------------------------------

namespace {

const char* familyOf(Script script) {
    return script == Script::Devanagari ? "Noto Sans Devanagari" : "Noto Sans Gujarati";
}

// A letter every font of the script has.
char32_t probeOf(Script script) {
    return script == Script::Devanagari ? 0x0915 : 0x0A95;  // KA
}

// Returns an empty string when the best match lacks the script's probe letter. The two
// substitution calls must come before FcFontMatch, which expects a pattern already completed by
// the configuration and the defaults.
std::string matchFile(FcConfig* config, Script script, bool bold) {
    FcPattern* want = FcPatternCreate();
    FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyOf(script)));
    FcPatternAddInteger(want, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(want, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(config, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result = FcResultNoMatch;
    FcPattern* got = FcFontMatch(config, want, &result);
    std::string file;
    if (got && result == FcResultMatch) {
        FcChar8* path = nullptr;
        FcCharSet* chars = nullptr;
        // fontconfig always offers some font: it is ours only if it has the script's letters.
        if (FcPatternGetString(got, FC_FILE, 0, &path) == FcResultMatch &&
            FcPatternGetCharSet(got, FC_CHARSET, 0, &chars) == FcResultMatch &&
            FcCharSetHasChar(chars, probeOf(script)))
            file = reinterpret_cast<const char*>(path);
    }
    // The path belongs to this pattern, so it was copied into the string before the pattern goes.
    if (got) FcPatternDestroy(got);
    FcPatternDestroy(want);
    return file;
}

}  // namespace

// Latin yields no files here, since its path is given to the LabelFonts constructor. A null config
// means fontconfig's current configuration. Either of the two files may come back empty on its
// own, and face() then uses one for both weights.
ScriptFontFiles findScriptFonts(Script script, FcConfig* config) {
    if (script == Script::Latin) return {};
    // fontconfig's own set is read once per process.
    static std::once_flag init;
    if (!config) std::call_once(init, [] { FcInit(); });
    ScriptFontFiles files;
    files.regular = matchFile(config, script, false);
    files.bold = matchFile(config, script, true);
    return files;
}

// A script's own font at one size: the FreeType face HarfBuzz shapes with and the glyphs are drawn
// from, and its measures as SDL_ttf would give them.
struct LabelFonts::ScriptFont {
    // Not owned separately: the reference that keeps this face alive is the one inside the
    // HarfBuzz font.
    FT_Face face = nullptr;
    hb_font_t* hb = nullptr;
    Metrics metrics;
    ~ScriptFont() {
        if (hb) hb_font_destroy(hb);  // it holds the face too
    }
};

// Both weights start as the given file, and the regular one is replaced only if a sibling file
// exists. RenderError is thrown when SDL_ttf cannot start or the font cannot be opened.
LabelFonts::LabelFonts(const std::string& latinBold) : mLatinBold(latinBold), mLatinRegular(latinBold) {
    if (TTF_Init() != 0) throw RenderError(fmt::format("cannot start the font library: {}", TTF_GetError()));
    mTtf = true;
    // Open once now so a bad path fails at start-up, not on the first label.
    if (!latinFont(24, true))
        throw RenderError(fmt::format("cannot open font '{}': {}", latinBold, TTF_GetError()));
    // "DejaVuSans-Bold.ttf" leads to "DejaVuSans.ttf" in the same folder. This must happen before
    // face() is first asked for the regular Latin weight, because it keeps the path it finds then.
    const std::string tag = "-Bold.ttf";
    if (latinBold.size() > tag.size() &&
        latinBold.compare(latinBold.size() - tag.size(), tag.size(), tag) == 0) {
        std::string regular = latinBold.substr(0, latinBold.size() - tag.size()) + ".ttf";
        // With an error code the check does not throw; an unreadable path simply leaves the bold
        // file in use for both weights.
        std::error_code ec;
        if (std::filesystem::exists(regular, ec)) mLatinRegular = regular;
    }
}

LabelFonts::~LabelFonts() {
    // Order matters: the HarfBuzz fonts let go of their FreeType faces here, which has to happen
    // while the library that made them is still alive. The SDL_ttf fonts are likewise closed
    // before TTF_Quit.
    mScriptFonts.clear();
    if (mFreeType) FT_Done_FreeType(static_cast<FT_Library>(mFreeType));
    for (auto& [key, f] : mOpened)
        if (f) TTF_CloseFont(f);
    if (mTtf) TTF_Quit();
}

// Decides which file serves a script and weight, once, and keeps the answer. For an Indian script
// the first request fills the entries of both weights, so the font search and its log line do not
// recur.
const LabelFonts::Face& LabelFonts::face(Script script, bool bold) {
    auto key = std::make_pair(script, bold);
    auto it = mFaces.find(key);
    if (it != mFaces.end()) return it->second;
    Face f;
    if (script == Script::Latin) {
        f.path = bold ? mLatinBold : mLatinRegular;
        return mFaces.emplace(key, f).first->second;
    }
    // Both weights are looked up together, and said once per script.
    ScriptFontFiles files = findScriptFonts(script);
    const char* name = script == Script::Devanagari ? "Devanagari" : "Gujarati";
    if (!files.found()) {
        Log::warning(
            fmt::format("fonts: no {} font found (Noto Sans {}, in Debian's fonts-noto-core); its "
                        "labels are drawn with {}",
                        name, name, mLatinBold));
        // The flag, not the path, is what makes scriptFont() return null and sends the run to the
        // Latin font.
        mFaces[{script, false}] = {mLatinRegular, true};
        mFaces[{script, true}] = {mLatinBold, true};
    } else {
        // With only one weight installed, both entries name the same file, and scriptFont() then
        // shares one opened face between them at a given size.
        std::string regular = files.regular.empty() ? files.bold : files.regular;
        std::string boldFile = files.bold.empty() ? files.regular : files.bold;
        Log::info(fmt::format("fonts: {} labels in {}", name, boldFile));
        mFaces[{script, false}] = {regular, false};
        mFaces[{script, true}] = {boldFile, false};
    }
    return mFaces[key];
}

namespace {
// Noto's Devanagari and Gujarati beside DejaVu Sans at the same size look a size smaller: their
// letters' bodies are lower (Gujarati has no headline to lift it).
constexpr float INDIAN_SCRIPT_SCALE = 1.12f;
// As SDL_ttf loads glyphs, so that both draw alike.
constexpr FT_Int32 GLYPH_LOAD = FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT;

// Rounds 26.6 fixed point, 64 units a pixel, up to whole pixels: 64 gives 1 and 65 gives 2. For
// negative values up means towards zero, so a descender of -130 gives -2.
int ceil26(FT_Long v) {
    return static_cast<int>((v + 63) >> 6);
}

hb_script_t hbScript(Script s) {
    return s == Script::Devanagari ? HB_SCRIPT_DEVANAGARI
           : s == Script::Gujarati ? HB_SCRIPT_GUJARATI
                                   : HB_SCRIPT_LATIN;
}

// The language a run is shaped in: the player's, when it is written in this script (Marathi has
// letter forms of its own), else the script's first language (a language's name in the row).
hb_language_t hbLanguage(Script s) {
    const LanguageInfo* shown = findLanguage(currentLanguage());
    // The player's language counts only if its script is the run's: with Marathi chosen, a
    // Devanagari run is shaped as Marathi, but a Gujarati one still as "gu".
    const char* code = shown && shown->script == s ? shown->code : s == Script::Gujarati ? "gu" : "hi";
    return hb_language_from_string(code, -1);
}
}  // namespace

// Callers pass the label's nominal size everywhere and the enlargement is applied here: 20 becomes
// 22 (22.4 rounded) for an Indian script and stays 20 for Latin. The result is never below 1.
int LabelFonts::pixelsFor(Script script, int px) {
    return script == Script::Latin ? px
                                   : std::max(1, static_cast<int>(std::lround(px * INDIAN_SCRIPT_SCALE)));
}

// Opened fonts are kept by path and size, so two weights that share a file share one font. The
// pointer stays owned by this object, and callers must not close it.
TTF_Font* LabelFonts::latinFont(int px, bool bold) {
    const Face& f = face(Script::Latin, bold);
    auto opened = mOpened.find({f.path, px});
    if (opened != mOpened.end()) return opened->second;
    TTF_Font* made = TTF_OpenFont(f.path.c_str(), px);
    // An unusable regular file gives way to the bold one. This returns before anything is stored
    // for the regular path, while a bold file that fails is stored as null and not tried again.
    if (!made && !bold) return latinFont(px, true);
    // The Latin font keeps SDL_ttf's own shaping choices, which the labels have always been drawn with.
    if (made) TTF_SetFontHinting(made, TTF_HINTING_LIGHT);
    mOpened[{f.path, px}] = made;
    return made;
}

// Null means "draw this with the Latin font", and metrics(), covers(), pieceWidth() and
// drawPiece() all branch on it, so measuring and drawing choose the same font. Otherwise the
// pointer is owned by the cache and lives as long as this object.
LabelFonts::ScriptFont* LabelFonts::scriptFont(Script script, int px, bool bold) {
    if (script == Script::Latin) return nullptr;
    const Face& f = face(script, bold);
    if (f.fallsBack) return nullptr;
    const int size = pixelsFor(script, px);
    auto it = mScriptFonts.find({f.path, size});
    if (it != mScriptFonts.end()) return it->second.get();
    // FreeType is started only when a script font is first needed, so a run that shows only Latin
    // labels never loads it.
    if (!mFreeType) {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) {
            Log::warning("fonts: FreeType cannot start; the Indian scripts are drawn with the Latin font");
            // Marks the kept entry as falling back, so later calls stop at the check above instead
            // of retrying and warning for every piece.
            mFaces[{script, bold}].fallsBack = true;
            return nullptr;
        }
        mFreeType = lib;
    }
    FT_Face ftFace = nullptr;
    if (FT_New_Face(static_cast<FT_Library>(mFreeType), f.path.c_str(), 0, &ftFace) != 0 ||
        FT_Set_Pixel_Sizes(ftFace, 0, static_cast<FT_UInt>(size)) != 0) {
        // The face may have opened and only the size been refused, so it has to be released here.
        if (ftFace) FT_Done_Face(ftFace);
        Log::warning(fmt::format("fonts: cannot open {}; drawing with the Latin font", f.path));
        mFaces[{script, bold}].fallsBack = true;
        return nullptr;
    }
    auto made = std::make_unique<ScriptFont>();
    made->face = ftFace;
    made->hb = hb_ft_font_create_referenced(ftFace);
    FT_Done_Face(ftFace);  // the HarfBuzz font holds its own reference
    // HarfBuzz must take its advances under the same load flags that drawPiece() uses for the
    // glyphs; otherwise hinting could make widths and pictures disagree.
    hb_ft_font_set_load_flags(made->hb, GLYPH_LOAD);
    // Turns font units into 26.6 pixels at the size just set. The face is still valid after
    // FT_Done_Face because of HarfBuzz's reference.
    const FT_Fixed scale = ftFace->size->metrics.y_scale;
    made->metrics.ascent = ceil26(FT_MulFix(ftFace->ascender, scale));
    // FreeType gives the descender as a negative number; it is kept here as a positive distance
    // below the baseline, as in metrics() for the Latin font.
    made->metrics.descent = -ceil26(FT_MulFix(ftFace->descender, scale));
    made->metrics.lineSkip = ceil26(FT_MulFix(ftFace->height, scale));
    made->metrics.ownFont = true;
    ScriptFont* out = made.get();
    mScriptFonts[{f.path, size}] = std::move(made);
    return out;
}

LabelFonts::Metrics LabelFonts::metrics(Script script, int px, bool bold) {
    if (ScriptFont* sf = scriptFont(script, px, bold)) return sf->metrics;
    Metrics m;
    if (TTF_Font* f = latinFont(px, bold)) {
        m.ascent = TTF_FontAscent(f);
        m.descent = -TTF_FontDescent(f);
        m.lineSkip = TTF_FontLineSkip(f);
    }
    return m;
}

// Asks the font that would really draw the character, so when a script falls back, the answer is
// the Latin font's. FreeType's glyph index 0 means the font has no such character.
bool LabelFonts::covers(Script script, char32_t c, int px, bool bold) {
    if (ScriptFont* sf = scriptFont(script, px, bold)) return FT_Get_Char_Index(sf->face, c) != 0;
    TTF_Font* f = latinFont(px, bold);
    return f && TTF_GlyphIsProvided32(f, c) != 0;
}

namespace {

// Owns the HarfBuzz buffer; info and pos point into it and are good only while it lives. shape()
// fills one in place, since a copy would destroy the buffer twice.
struct Glyphs {
    hb_buffer_t* buffer = nullptr;
    hb_glyph_info_t* info = nullptr;
    hb_glyph_position_t* pos = nullptr;
    unsigned count = 0;
    ~Glyphs() {
        if (buffer) hb_buffer_destroy(buffer);
    }
};

// The whole piece is shaped in one go, because in Indian scripts signs are reordered and letters
// merge with their neighbours. Afterwards count is a number of glyphs, which may differ from the
// number of characters.
void shape(hb_font_t* font, Script script, const std::string& piece, Glyphs& out) {
    out.buffer = hb_buffer_create();
    hb_buffer_add_utf8(out.buffer, piece.data(), static_cast<int>(piece.size()), 0, -1);
    hb_buffer_set_script(out.buffer, hbScript(script));
    hb_buffer_set_direction(out.buffer, HB_DIRECTION_LTR);
    hb_buffer_set_language(out.buffer, hbLanguage(script));
    hb_shape(font, out.buffer, nullptr, 0);
    out.info = hb_buffer_get_glyph_infos(out.buffer, &out.count);
    out.pos = hb_buffer_get_glyph_positions(out.buffer, &out.count);
}

}  // namespace

int LabelFonts::pieceWidth(Script script, const std::string& piece, int px, bool bold) {
    if (ScriptFont* sf = scriptFont(script, px, bold)) {
        Glyphs g;
        shape(sf->hb, script, piece, g);
        // Fractions are summed first and rounded up once: three advances of 660 make 1980, or 31
        // pixels, where rounding each would give 33.
        hb_position_t advance = 0;
        for (unsigned i = 0; i < g.count; ++i) advance += g.pos[i].x_advance;
        return ceil26(advance);
    }
    int w = 0, h = 0;
    TTF_Font* f = latinFont(px, bold);
    return f && TTF_SizeUTF8(f, piece.c_str(), &w, &h) == 0 ? w : 0;
}

namespace {

// Adds 8-bit coverage into a straight-alpha white surface (ARGB8888).
void addCoverage(SDL_Surface* out, int x0, int y0, const uint8_t* cover, int w, int h, int pitch) {
    for (int yy = 0; yy < h; ++yy) {
        int dy = y0 + yy;
        // Whatever falls outside the surface is clipped, so a glyph that reaches beyond its line's
        // measures loses its edge rather than writing out of bounds.
        if (dy < 0 || dy >= out->h) continue;
        auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) +
                                                static_cast<size_t>(dy) * out->pitch);
        for (int xx = 0; xx < w; ++xx) {
            int dx = x0 + xx;
            if (dx < 0 || dx >= out->w) continue;
            uint32_t sa = cover[static_cast<ptrdiff_t>(yy) * pitch + xx], da = dst[dx] >> 24;
            if (sa == 0) continue;
            // Coverage piles up instead of replacing, so a vowel sign overlapping its letter
            // leaves no hole: 128 over 128 gives 128 + 128 * 127 / 255 = 191.
            uint32_t a = sa + da * (255 - sa) / 255;
            dst[dx] = (a << 24) | 0x00FFFFFFu;
        }
    }
}

}  // namespace

void LabelFonts::drawPiece(Script script, const std::string& piece, int px, bool bold, SDL_Surface* out,
                           int x, int baseline) {
    if (ScriptFont* sf = scriptFont(script, px, bold)) {
        Glyphs g;
        shape(sf->hb, script, piece, g);
        // The pen stays in 26.6 units over the whole piece and is cut to a pixel only per glyph,
        // so rounding errors do not add up along the line.
        FT_Pos pen = 0;
        for (unsigned i = 0; i < g.count; ++i) {
            // After shaping, this field holds a glyph index of the font, not a Unicode value. The
            // face has a single glyph slot, so each picture is copied out before the next one is
            // loaded.
            if (FT_Load_Glyph(sf->face, g.info[i].codepoint, GLYPH_LOAD) == 0 &&
                FT_Render_Glyph(sf->face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
                const FT_Bitmap& b = sf->face->glyph->bitmap;
                int gx = x + static_cast<int>((pen + g.pos[i].x_offset) >> 6) + sf->face->glyph->bitmap_left;
                // FreeType and HarfBuzz measure upwards from the baseline while surface rows grow
                // downwards, hence both subtractions.
                int gy = baseline - sf->face->glyph->bitmap_top - static_cast<int>(g.pos[i].y_offset >> 6);
                if (b.pixel_mode == FT_PIXEL_MODE_GRAY && b.buffer)
                    addCoverage(out, gx, gy, b.buffer, static_cast<int>(b.width), static_cast<int>(b.rows),
                                b.pitch);
            }
            // Moves on even when a glyph could not be drawn, so the ones after it keep the places
            // that pieceWidth() counted.
            pen += g.pos[i].x_advance;
        }
        return;
    }
    TTF_Font* f = latinFont(px, bold);
    SDL_Surface* glyphs =
        f ? TTF_RenderUTF8_Blended(f, piece.c_str(), SDL_Color{255, 255, 255, 255}) : nullptr;
    if (!glyphs) return;
    SDL_Surface* argb = glyphs->format->format == SDL_PIXELFORMAT_ARGB8888
                            ? glyphs
                            : SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_ARGB8888, 0);
    if (argb) {
        // The alpha channel of SDL_ttf's picture is the coverage.
        std::vector<uint8_t> cover(static_cast<size_t>(argb->w) * argb->h);
        for (int yy = 0; yy < argb->h; ++yy)
            for (int xx = 0; xx < argb->w; ++xx)
                cover[static_cast<size_t>(yy) * argb->w + xx] = static_cast<uint8_t>(
                    reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                      static_cast<size_t>(yy) * argb->pitch)[xx] >>
                    24);
        // SDL_ttf puts the baseline one ascent below the top of its picture, so this lines Latin
        // pieces up with the Indian ones.
        addCoverage(out, x, baseline - TTF_FontAscent(f), cover.data(), argb->w, argb->h, argb->w);
        if (argb != glyphs) SDL_FreeSurface(argb);
    }
    SDL_FreeSurface(glyphs);
}

// ---- layout ---------------------------------------------------------------------------------------

int LabelFonts::width(const std::string& text, size_t begin, size_t end, const std::vector<ScriptRun>& runs,
                      int px, bool bold) {
    int total = 0;
    for (const ScriptRun& r : runs) {
        // Clips each run to the asked range: for runs 0-7 and 7-25, the range 3-10 measures bytes
        // 3-7 in the first font and 7-10 in the second. renderRuns() advances by the same pieces,
        // so measured and drawn widths agree.
        size_t b = std::max(begin, r.begin), e = std::min(end, r.end);
        if (b >= e) continue;
        total += pieceWidth(r.script, text.substr(b, e - b), px, bold);
    }
    return total;
}

// Returns byte ranges without the line breaks and without the spaces a wrap falls on. There is
// always at least one range: an empty text gives one empty line, and "a\n" gives "a" and an empty
// line.
std::vector<std::pair<size_t, size_t>> LabelFonts::lines(const std::string& text, int px, bool bold,
                                                         int wrapPx) {
    std::vector<ScriptRun> runs =
        scriptRuns(text, [this, px, bold](Script s, char32_t c) { return covers(s, c, px, bold); });
    std::vector<std::pair<size_t, size_t>> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t para = text.find('\n', start);
        if (para == std::string::npos) para = text.size();
        // Greedy at spaces: the longest run of words that fits; a word wider than a line on its
        // own is cut where a letter (with its signs) ends.
        size_t lineStart = start;
        while (true) {
            if (wrapPx <= 0 || width(text, lineStart, para, runs, px, bold) <= wrapPx) {
                out.emplace_back(lineStart, para);
                break;
            }
            size_t fit = std::string::npos;
            for (size_t sp = text.find(' ', lineStart); sp != std::string::npos && sp < para;
                 sp = text.find(' ', sp + 1)) {
                // Breaking at a space that opens the line would produce an empty line.
                if (sp == lineStart) continue;
                if (width(text, lineStart, sp, runs, px, bold) > wrapPx) break;
                fit = sp;
            }
            size_t next;
            if (fit != std::string::npos) {
                out.emplace_back(lineStart, fit);
                next = fit + 1;
            } else {
                size_t cut = lineStart, at = lineStart;
                char32_t prev = 0;
                while (at < para) {
                    auto [cp, n] = decode(text, at);
                    // A cut is allowed only before a character that starts a new cluster. U+0915
                    // U+094D U+0937 stays whole: the second is a mark, and the third follows a
                    // virama.
                    if (at > lineStart && !isCombining(cp) && !isVirama(prev)) {
                        if (width(text, lineStart, at, runs, px, bold) > wrapPx) break;
                        cut = at;
                    }
                    prev = cp;
                    at += n;
                }
                // Taking at least one letter is also what guarantees progress; with an empty cut
                // the loop would stay on the same spot for ever.
                if (cut == lineStart) cut = at;  // one letter wider than the line: it has it to itself
                out.emplace_back(lineStart, cut);
                next = cut;
            }
            while (next < para && text[next] == ' ') ++next;
            // Only spaces were left, so the paragraph ends without an extra empty line.
            if (next >= para) break;
            lineStart = next;
        }
        if (para == text.size()) break;
        start = para + 1;
    }
    return out;
}

// The surface holds white letters with the shape in the alpha channel, belongs to the caller and
// may be null. A wrapPx of 0 breaks only at line breaks, on both paths.
SDL_Surface* LabelFonts::render(const std::string& text, int px, bool bold, int wrapPx, TextAlign align) {
    if (needsScriptFonts(text)) return renderRuns(text, px, bold, wrapPx, align);
    TTF_Font* f = latinFont(px, bold);
    if (!f) return nullptr;
    // The font is shared by all labels of its size and remembers the last alignment, so it has to
    // be set before every render.
    TTF_SetFontWrappedAlign(f, align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                               : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                           : TTF_WRAPPED_ALIGN_CENTER);
    return TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), SDL_Color{255, 255, 255, 255},
                                          static_cast<Uint32>(wrapPx));
}

SDL_Surface* LabelFonts::renderRuns(const std::string& text, int px, bool bold, int wrapPx, TextAlign align) {
    std::vector<ScriptRun> runs =
        scriptRuns(text, [this, px, bold](Script s, char32_t c) { return covers(s, c, px, bold); });
    // Every line of the label on the same measures: the largest of its fonts'.
    int ascent = 0, descent = 0, skip = 0;
    for (Script s : {Script::Latin, Script::Devanagari, Script::Gujarati}) {
        if (std::none_of(runs.begin(), runs.end(), [s](const ScriptRun& r) { return r.script == s; }))
            continue;
        Metrics m = metrics(s, px, bold);
        ascent = std::max(ascent, m.ascent);
        descent = std::max(descent, m.descent);
        skip = std::max(skip, m.lineSkip);
    }
    // Keeps the lowest parts of one line off the top of the next. With ascent 28, descent 9 and a
    // line skip of 35, lines are set 37 apart; three of them make 111 pixels, with baselines at
    // 28, 65 and 102.
    skip = std::max(skip, ascent + descent);
    std::vector<std::pair<size_t, size_t>> ranges = lines(text, px, bold, wrapPx);
    std::vector<int> widths;
    // Starts at 1 so that a label whose lines all measure 0 still gets a valid surface.
    int w = 1;
    for (auto [b, e] : ranges) {
        widths.push_back(width(text, b, e, runs, px, bold));
        w = std::max(w, widths.back());
    }
    // Subtracting 1 from the count cannot wrap round, as lines() never returns an empty list.
    int h = std::max(1, skip * static_cast<int>(ranges.size() - 1) + ascent + descent);
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    // White everywhere, so that filtering at the edges of the letters never darkens them.
    SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, 255, 255, 255, 0));
    for (size_t li = 0; li < ranges.size(); ++li) {
        auto [b, e] = ranges[li];
        int x = align == TextAlign::Left    ? 0
                : align == TextAlign::Right ? w - widths[li]
                                            : (w - widths[li]) / 2;
        const int baseline = static_cast<int>(li) * skip + ascent;
        for (const ScriptRun& r : runs) {
            size_t rb = std::max(b, r.begin), re = std::min(e, r.end);
            if (rb >= re) continue;
            const std::string piece = text.substr(rb, re - rb);
            drawPiece(r.script, piece, px, bold, out, x, baseline);
            x += pieceWidth(r.script, piece, px, bold);
        }
    }
    return out;
}

glm::vec2 measureLabel(const std::string& text, float fontSize, bool bold, float boxWidth, float scale) {
    if (text.empty() || fontSize <= 0.0f) return {0.0f, 0.0f};
    // Its own fonts, kept for the run: scenes measure while they are built, with or without a window.
    static LabelFonts* fonts = [] {
        try {
            return new LabelFonts(resolveFontPath());
        } catch (const RenderError& e) {
            Log::warning(std::string("fonts: labels cannot be measured: ") + e.what());
            return static_cast<LabelFonts*>(nullptr);
        }
    }();
    // Keeps the division below away from zero and negative scales.
    scale = std::max(scale, 0.05f);
    // At scale 0.5, size 27 becomes 14 pixels (13.5 rounded), a box of 300 units wraps at 150
    // pixels, and a picture 120 pixels wide comes back as 240 units.
    const int px = std::max(1, static_cast<int>(std::lround(fontSize * scale)));
    // Design units a pixel, as the renderer places the letters (their size rounded to a pixel).
    const float unitsPerPx = 1.0f / scale;
    // A positive box narrower than a pixel still gives 1, because 0 would mean no wrapping at all.
    const int wrap = boxWidth > 0.0f ? std::max(1, static_cast<int>(boxWidth / unitsPerPx)) : 0;
    // The same label is measured again and again (the trick's winner, at every trick): its size
    // in pixels is kept, the fonts being the run's own (and the language, which shapes some letters).
    static std::map<std::tuple<std::string, std::string, int, bool, int>, glm::vec2> measured;
    constexpr size_t MEASURED_MOST = 512;
    const auto key = std::make_tuple(text, currentLanguage(), px, bold, wrap);
    // Kept sizes are in pixels, so scales that lead to the same px and wrap share an entry and are
    // converted on the way out.
    if (auto it = measured.find(key); it != measured.end()) return it->second * unitsPerPx;
    SDL_Surface* s = fonts ? fonts->render(text, px, bold, wrap, TextAlign::Left) : nullptr;
    // Already in design units, so it is not converted: 10 bytes at size 20 give 120 x 24. It is
    // not stored either.
    if (!s) return {text.size() * fontSize * 0.6f, fontSize * 1.2f};  // a guess rather than nothing
    glm::vec2 size{static_cast<float>(s->w), static_cast<float>(s->h)};
    SDL_FreeSurface(s);
    // A full table is emptied as a whole, which bounds its memory without tracking use; labels
    // still on show are measured once more.
    if (measured.size() >= MEASURED_MOST) measured.clear();
    measured.emplace(key, size);
    return size * unitsPerPx;
}

glm::vec2 measureLabelAtAnySize(const std::string& text, float fontSize, bool bold, float boxWidth) {
    glm::vec2 most{0.0f};
    // These are the window widths 1280, 960 and 800 over 1280. The maximum is taken separately for
    // width and height, so the two may come from different scales: a small window can wrap one
    // line more, while a large one has the wider line.
    for (float scale : {1.0f, 0.75f, 0.625f})
        most = glm::max(most, measureLabel(text, fontSize, bold, boxWidth, scale));
    return most;
}

}  // namespace platform
