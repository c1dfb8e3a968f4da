// Labels in Devanagari and Gujarati: how a label is cut into runs of one script, which fonts
// fontconfig finds, and that a drawn label is what HarfBuzz makes of its words (conjuncts,
// reph, vowel signs before their consonant) rather than its letters one after another.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/profile_service.h"
#include "platform/engine.h"
#include "platform/language.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/render_sdl.h"
#include "platform/text_shaping.h"
#include "platform/ui.h"

using platform::LabelFonts;
using platform::Script;
using platform::ScriptRun;

namespace {

// The Indian fonts have digits and punctuation but no Latin letters.
bool notoCovers(Script s, char32_t c) {
    if (s == Script::Latin) return true;
    return (c >= '0' && c <= '9') || c == ' ' || c == ',' || c == '.' || c == ':' || c == '!' || c == '?' ||
           c == 0x0964;
}

std::string runsOf(const std::string& text, const platform::GlyphCover& covers = notoCovers) {
    std::string out;
    for (const ScriptRun& r : platform::scriptRuns(text, covers))
        out += std::string(platform::scriptTag(r.script)) + "[" + text.substr(r.begin, r.end - r.begin) + "]";
    return out;
}

}  // namespace

TEST(ScriptRuns, CutALabelWhereItsScriptChanges) {
    struct Case {
        const char* text;
        const char* expect;
    };
    const Case cases[] = {
        {"PLAY", "Latn[PLAY]"},
        {"खेलें", "Deva[खेलें]"},
        {"મફત ચિપ્સ", "Gujr[મફત ચિપ્સ]"},
        // Spaces, digits and punctuation stay with the script they are in...
        {"10 दहले, 3 हाथ!", "Deva[10 दहले, 3 हाथ!]"},
        {"हाथ: 13", "Deva[हाथ: 13]"},
        // ... unless its font lacks them.
        {"हाथ (13)", "Deva[हाथ ]Latn[(]Deva[13]Latn[)]"},
        // A name in Latin letters inside a Hindi sentence.
        {"Lily पहली चाल चलेगी।", "Latn[Lily ]Deva[पहली चाल चलेगी।]"},
        {"पहली चाल Lily की", "Deva[पहली चाल ]Latn[Lily ]Deva[की]"},
        {"OK ઠીક", "Latn[OK ]Gujr[ઠીક]"},
        {"हिन्दी ગુજરાતી मराठी", "Deva[हिन्दी ]Gujr[ગુજરાતી ]Deva[मराठी]"},
        // Joiners belong to the letters round them.
        {"र्‍य", "Deva[र्‍य]"},
        {"", ""},
        {"1×", "Latn[1×]"},
        {"12 ×", "Latn[12 ×]"},
    };
    for (const Case& c : cases) EXPECT_EQ(runsOf(c.text), c.expect) << c.text;
    // Text that is not UTF-8 is cut without reading past its end.
    EXPECT_EQ(runsOf("\xE0\xA4"), "Latn[\xE0\xA4]");
    EXPECT_TRUE(platform::needsScriptFonts("PLAY खेलें"));
    EXPECT_FALSE(platform::needsScriptFonts("PLAY \u2191\u2193 1.5\u00d7"));
}

TEST(ScriptFonts, AreFoundThroughFontconfigAndMissedClearly) {
    platform::ScriptFontFiles deva = platform::findScriptFonts(Script::Devanagari);
    platform::ScriptFontFiles gujr = platform::findScriptFonts(Script::Gujarati);
    ASSERT_TRUE(deva.found()) << "Noto Sans Devanagari (fonts-noto-core) is not installed";
    ASSERT_TRUE(gujr.found()) << "Noto Sans Gujarati (fonts-noto-core) is not installed";
    EXPECT_NE(deva.bold.find("NotoSansDevanagari-Bold"), std::string::npos) << deva.bold;
    EXPECT_NE(deva.regular.find("NotoSansDevanagari-Regular"), std::string::npos) << deva.regular;
    EXPECT_NE(gujr.bold.find("NotoSansGujarati-Bold"), std::string::npos) << gujr.bold;

    // A fontconfig that knows no fonts: none for either script, said in the log when a label
    // needs one, and the label is drawn with the Latin font.
    FcConfig* empty = FcConfigCreate();
    EXPECT_FALSE(platform::findScriptFonts(Script::Devanagari, empty).found());
    FcConfigDestroy(empty);
}

TEST(ScriptFonts, WithoutThemTheLatinFontDrawsAndTheLogSaysSo) {
    // An empty font configuration for this process: fontconfig is asked afresh.
    FcConfig* empty = FcConfigCreate();
    FcConfig* before = FcConfigReference(nullptr);
    FcConfigSetCurrent(empty);
    platform::LogCapture log;
    {
        LabelFonts fonts(platform::resolveFontPath());
        SDL_Surface* s = fonts.render("खेलें", 24, true, 0, platform::TextAlign::Center);
        ASSERT_NE(s, nullptr);
        SDL_FreeSurface(s);
        EXPECT_FALSE(fonts.metrics(Script::Devanagari, 24, true).ownFont);
        EXPECT_EQ(fonts.metrics(Script::Devanagari, 24, true).ascent,
                  fonts.metrics(Script::Latin, 24, true).ascent);
    }
    FcConfigSetCurrent(before);
    FcConfigDestroy(before);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(
        log.lines()[0],
        "fonts: no Devanagari font found (Noto Sans Devanagari, in Debian's fonts-noto-core); its labels are "
        "drawn with " +
            platform::resolveFontPath());
}

namespace {

// What HarfBuzz makes of a word in a font at px pixels: glyph ids and where they go.
struct Shaped {
    std::vector<unsigned> glyphs;
    std::vector<hb_glyph_position_t> positions;
};

class Face {
  public:
    Face(const std::string& path, int px) {
        FT_Init_FreeType(&mLib);
        FT_New_Face(mLib, path.c_str(), 0, &mFace);
        FT_Set_Pixel_Sizes(mFace, 0, static_cast<FT_UInt>(px));
        mFont = hb_ft_font_create_referenced(mFace);
        hb_ft_font_set_load_flags(mFont, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT);
    }
    ~Face() {
        hb_font_destroy(mFont);
        FT_Done_Face(mFace);
        FT_Done_FreeType(mLib);
    }
    bool ok() const { return mFace != nullptr; }
    unsigned glyphOf(char32_t c) const { return FT_Get_Char_Index(mFace, c); }
    std::string glyphName(unsigned glyph) const {
        char name[64] = "";
        FT_Get_Glyph_Name(mFace, glyph, name, sizeof name);
        return name;
    }

    Shaped shape(const std::string& text, hb_script_t script, const char* language = nullptr) const {
        hb_buffer_t* buf = hb_buffer_create();
        hb_buffer_add_utf8(buf, text.c_str(), -1, 0, -1);
        hb_buffer_set_script(buf, script);
        hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
        if (language) hb_buffer_set_language(buf, hb_language_from_string(language, -1));
        hb_shape(mFont, buf, nullptr, 0);
        unsigned n = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
        Shaped out;
        for (unsigned i = 0; i < n; ++i) {
            out.glyphs.push_back(info[i].codepoint);
            out.positions.push_back(pos[i]);
        }
        hb_buffer_destroy(buf);
        return out;
    }

    // The glyphs as they fall: each one's coverage added into a w x h picture whose baseline is
    // at `baseline`.
    std::vector<uint8_t> draw(const Shaped& s, int w, int h, int baseline) const {
        std::vector<uint8_t> px(static_cast<size_t>(w) * h, 0);
        long pen = 0;
        for (size_t i = 0; i < s.glyphs.size(); ++i) {
            if (FT_Load_Glyph(mFace, s.glyphs[i], FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) ||
                FT_Render_Glyph(mFace->glyph, FT_RENDER_MODE_NORMAL))
                continue;
            const FT_Bitmap& b = mFace->glyph->bitmap;
            long x0 = (pen + s.positions[i].x_offset) / 64 + mFace->glyph->bitmap_left;
            long y0 = baseline - mFace->glyph->bitmap_top - s.positions[i].y_offset / 64;
            for (unsigned r = 0; r < b.rows; ++r)
                for (unsigned c = 0; c < b.width; ++c) {
                    long x = x0 + c, y = y0 + r;
                    if (x < 0 || y < 0 || x >= w || y >= h) continue;
                    uint8_t& d = px[static_cast<size_t>(y) * w + x];
                    d = static_cast<uint8_t>(std::min(255, d + b.buffer[r * b.pitch + c]));
                }
            pen += s.positions[i].x_advance;
        }
        return px;
    }

    // The letters one after another, each its own glyph: the word as it would look unshaped.
    Shaped unshaped(const std::u32string& text) const {
        Shaped out;
        for (char32_t c : text) {
            unsigned g = glyphOf(c);
            FT_Load_Glyph(mFace, g, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT);
            hb_glyph_position_t p{};
            p.x_advance = static_cast<hb_position_t>(mFace->glyph->advance.x);
            out.glyphs.push_back(g);
            out.positions.push_back(p);
        }
        return out;
    }

  private:
    FT_Library mLib = nullptr;
    FT_Face mFace = nullptr;
    hb_font_t* mFont = nullptr;
};

// How much two pictures' ink agrees: the shared inked pixels over those inked in either.
double overlap(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t both = 0, either = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        bool x = a[i] > 96, y = b[i] > 96;
        both += x && y;
        either += x || y;
    }
    return either ? double(both) / double(either) : 1.0;
}

std::vector<uint8_t> alphaOf(SDL_Surface* s) {
    std::vector<uint8_t> out(static_cast<size_t>(s->w) * s->h);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            uint32_t p = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                           static_cast<size_t>(y) * s->pitch)[x];
            out[static_cast<size_t>(y) * s->w + x] = static_cast<uint8_t>(p >> 24);
        }
    return out;
}

}  // namespace

// Words whose shaping a reader knows: a conjunct (क्ष, ક્ષ), a reph (र्म, ર્મ: the ra rides on
// the letter after it), and a vowel sign written before its consonant (कि, કિ).
TEST(Shaping, DrawnLabelsAreTheGlyphsHarfBuzzGives) {
    struct Word {
        const char* text;
        std::u32string letters;
        Script script;
        hb_script_t hbScript;
        const char* what;
    };
    const Word words[] = {
        {"क्षमा", U"क्षमा", Script::Devanagari, HB_SCRIPT_DEVANAGARI, "conjunct"},
        {"धर्म", U"धर्म", Script::Devanagari, HB_SCRIPT_DEVANAGARI, "reph"},
        {"किताब", U"किताब", Script::Devanagari, HB_SCRIPT_DEVANAGARI, "i-sign"},
        {"ક્ષમા", U"ક્ષમા", Script::Gujarati, HB_SCRIPT_GUJARATI, "conjunct"},
        {"ધર્મ", U"ધર્મ", Script::Gujarati, HB_SCRIPT_GUJARATI, "reph"},
        {"કિતાબ", U"કિતાબ", Script::Gujarati, HB_SCRIPT_GUJARATI, "i-sign"},
    };
    constexpr int PX = 40;
    LabelFonts fonts(platform::resolveFontPath());
    for (const Word& w : words) {
        SCOPED_TRACE(std::string(w.what) + " " + w.text);
        const std::string path = w.script == Script::Devanagari ? platform::findScriptFonts(w.script).bold
                                                                : platform::findScriptFonts(w.script).bold;
        Face face(path, LabelFonts::pixelsFor(w.script, PX));
        ASSERT_TRUE(face.ok()) << path;
        Shaped s = face.shape(w.text, w.hbScript);
        const std::u32string& l = w.letters;

        // What HarfBuzz is known to make of each word.
        if (std::string(w.what) == "conjunct") {
            // KA + VIRAMA + SSA become one glyph, neither KA nor SSA; then MA and the AA sign.
            ASSERT_EQ(s.glyphs.size(), 3u);
            EXPECT_NE(s.glyphs[0], face.glyphOf(l[0]));
            EXPECT_NE(s.glyphs[0], face.glyphOf(l[2]));
            EXPECT_EQ(s.glyphs[1], face.glyphOf(l[3]));
        } else if (std::string(w.what) == "reph") {
            // DHA, then MA, then the reph after it (drawn above it), and no visible virama.
            ASSERT_EQ(s.glyphs.size(), 3u);
            EXPECT_EQ(s.glyphs[0], face.glyphOf(l[0]));
            EXPECT_EQ(s.glyphs[1], face.glyphOf(l[3]));
            EXPECT_NE(s.glyphs[2], face.glyphOf(l[1]));
            EXPECT_EQ(std::count(s.glyphs.begin(), s.glyphs.end(), face.glyphOf(l[2])), 0);
        } else {
            // The I sign comes first, before the KA it follows in the text.
            ASSERT_GE(s.glyphs.size(), 4u);
            EXPECT_NE(s.glyphs[0], face.glyphOf(l[0]));
            EXPECT_EQ(s.glyphs[1], face.glyphOf(l[0]));
        }

        // The label the game draws is that glyph sequence, not the letters one by one, and looks as
        // SDL_ttf's own HarfBuzz shaping draws the word.
        SDL_Surface* drawn = fonts.render(w.text, PX, true, 0, platform::TextAlign::Left);
        ASSERT_NE(drawn, nullptr);
        const int baseline = fonts.metrics(w.script, PX, true).ascent;
        std::vector<uint8_t> game = alphaOf(drawn);
        double shaped = overlap(game, face.draw(s, drawn->w, drawn->h, baseline));
        double unshaped = overlap(game, face.draw(face.unshaped(l), drawn->w, drawn->h, baseline));
        TTF_Font* ttf = TTF_OpenFont(path.c_str(), LabelFonts::pixelsFor(w.script, PX));
        ASSERT_NE(ttf, nullptr);
        TTF_SetFontHinting(ttf, TTF_HINTING_LIGHT);
        ASSERT_EQ(TTF_SetFontScriptName(ttf, platform::scriptTag(w.script)), 0) << "SDL_ttf without HarfBuzz";
        SDL_Surface* byTtf = TTF_RenderUTF8_Blended(ttf, w.text, SDL_Color{255, 255, 255, 255});
        ASSERT_NE(byTtf, nullptr);
        SDL_Surface* ttfArgb = SDL_ConvertSurfaceFormat(byTtf, SDL_PIXELFORMAT_ARGB8888, 0);
        std::vector<uint8_t> ttfPixels(game.size(), 0), ttfAlpha = alphaOf(ttfArgb);
        const int top = baseline - TTF_FontAscent(ttf);
        for (int y = 0; y < drawn->h; ++y)
            for (int x = 0; x < drawn->w && x < ttfArgb->w; ++x)
                if (y - top >= 0 && y - top < ttfArgb->h)
                    ttfPixels[static_cast<size_t>(y) * drawn->w + x] =
                        ttfAlpha[static_cast<size_t>(y - top) * ttfArgb->w + x];
        double likeTtf = overlap(game, ttfPixels);
        SDL_FreeSurface(ttfArgb);
        SDL_FreeSurface(byTtf);
        TTF_CloseFont(ttf);
        RecordProperty(
            std::string(w.what) + "_overlap",
            std::to_string(shaped) + " / " + std::to_string(unshaped) + " / " + std::to_string(likeTtf));
        EXPECT_GT(shaped, 0.9) << "the drawn label differs from HarfBuzz's glyphs";
        EXPECT_LT(unshaped, shaped - 0.15) << "the drawn label looks like its letters unshaped";
        EXPECT_GT(likeTtf, 0.9) << "the drawn label differs from SDL_ttf's shaping of it";
        long advance = 0;
        for (const auto& p : s.positions) advance += p.x_advance;
        EXPECT_NEAR(drawn->w, advance / 64.0, 2.0);
        SDL_FreeSurface(drawn);
    }
}

TEST(Shaping, MixedLabelsSitOnOneBaselineAndWrapAtSpaces) {
    LabelFonts fonts(platform::resolveFontPath());
    const std::string text = "Lily पहली चाल चलेगी और Thomas उसके बाद";
    SDL_Surface* one = fonts.render(text, 24, true, 0, platform::TextAlign::Center);
    ASSERT_NE(one, nullptr);
    // One line, from the higher of the two fonts' ascents to the lower of their descents.
    const LabelFonts::Metrics deva = fonts.metrics(Script::Devanagari, 24, true);
    const LabelFonts::Metrics latin = fonts.metrics(Script::Latin, 24, true);
    EXPECT_EQ(one->h, std::max(deva.ascent, latin.ascent) + std::max(deva.descent, latin.descent));
    auto lines = fonts.lines(text, 24, true, 180);
    ASSERT_GE(lines.size(), 3u);
    for (auto [b, e] : lines) {
        EXPECT_NE(text[b], ' ');
        EXPECT_TRUE(e == text.size() || text[e] == ' ') << text.substr(b, e - b);
    }
    SDL_Surface* wrapped = fonts.render(text, 24, true, 180, platform::TextAlign::Center);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_LE(wrapped->w, 180);
    EXPECT_GT(wrapped->h, one->h * static_cast<int>(lines.size()) - 4 * static_cast<int>(lines.size()));
    // A word longer than a line is cut between letters, never inside a conjunct or before a sign.
    auto cut = fonts.lines("प्रतिस्पर्धात्मकता", 24, true, 60);
    ASSERT_GE(cut.size(), 2u);
    const std::string word = "प्रतिस्पर्धात्मकता";
    for (size_t i = 1; i < cut.size(); ++i) {
        std::string head = word.substr(cut[i].first, 3);
        EXPECT_NE(head, "\u094D") << i;  // a virama
        EXPECT_NE(head, "\u093F") << i;  // the I sign
        EXPECT_NE(head, "\u093E") << i;  // the AA sign
        EXPECT_EQ(cut[i].first, cut[i - 1].second);
    }
    SDL_FreeSurface(one);
    SDL_FreeSurface(wrapped);
}

// Marathi writes श and ल its own way (Noto's "locl" forms for Marathi): a Marathi label gets them,
// a Hindi one the common forms.
TEST(Shaping, MarathiLabelsTakeMarathiLetterForms) {
    constexpr int PX = 40;
    const std::string path = platform::findScriptFonts(Script::Devanagari).bold;
    Face face(path, LabelFonts::pixelsFor(Script::Devanagari, PX));
    const std::string word = "शाळा लाल";
    Shaped hi = face.shape(word, HB_SCRIPT_DEVANAGARI, "hi"),
           mr = face.shape(word, HB_SCRIPT_DEVANAGARI, "mr");
    ASSERT_EQ(hi.glyphs.size(), mr.glyphs.size());
    EXPECT_EQ(face.glyphName(hi.glyphs[0]), "shadeva");
    EXPECT_EQ(face.glyphName(mr.glyphs[0]), "shadevaMAR");
    EXPECT_EQ(face.glyphName(mr.glyphs[5]), "ladevaMAR");

    auto drawnIn = [&](const char* lang) {
        platform::setCatalogueFolder("");  // the letters' shapes only: no texts needed
        platform::setLanguage(lang);
        LabelFonts fonts(platform::resolveFontPath());
        SDL_Surface* s = fonts.render(word, PX, true, 0, platform::TextAlign::Left);
        std::vector<uint8_t> a = alphaOf(s);
        const int w = s->w, h = s->h, baseline = fonts.metrics(Script::Devanagari, PX, true).ascent;
        SDL_FreeSurface(s);
        platform::setLanguage("en");
        return std::make_tuple(a, w, h, baseline);
    };
    auto [marathi, w, h, baseline] = drawnIn("mr");
    auto [hindi, w2, h2, b2] = drawnIn("hi");
    EXPECT_GT(overlap(marathi, face.draw(mr, w, h, baseline)), 0.9);
    EXPECT_LT(overlap(marathi, face.draw(hi, w, h, baseline)), 0.9) << "Hindi letter forms in Marathi";
    EXPECT_GT(overlap(hindi, face.draw(hi, w2, h2, b2)), 0.9);
}

// A label drawn once is drawn again after the language changes: a Hindi "लाल" is not a Marathi one.
TEST(Shaping, TheRenderersLabelsFollowTheLanguage) {
    platform::setCatalogueFolder("");
    // The screen is built again after a change of language; the renderer and its cache stay.
    auto label = [] {
        platform::Engine::reset();
        auto* t = platform::SceneObject::create("Label")->addComponent<platform::Text>();
        t->mText = "लाल शाळा";
        t->mFontSize = 40;
    };
    platform::OffscreenRenderer r(640, 360);
    platform::setLanguage("hi");
    label();
    r.render();
    std::vector<uint8_t> hindi = r.pixels();
    platform::setLanguage("mr");
    label();
    r.render();
    std::vector<uint8_t> marathi = r.pixels();
    platform::setLanguage("en");
    EXPECT_NE(hindi, marathi);
    platform::Engine::reset();
}

// A seat's name from the profile service, cut to ten letters for its plate, keeps its last letter
// whole in Devanagari and Gujarati: no vowel sign torn from its consonant, no half conjunct.
TEST(SeatNames, AreCutBetweenLettersNeverInsideOne) {
    struct Case {
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"राजेंद्रप्रसाद", "राजेंद्र..."},     // nine would end on प्, half a conjunct: it goes
        {"लक्ष्मीनारायण", "लक्ष्मीना..."},  // nine end after the AA sign: a letter's end
        {"ભરતકુમારભાઈ", "ભરતકુમાર..."},   // nine would tear the AA sign from ભ: the letter goes
        {"रमेश", "रमेश"},
        {"ABCDEFGHIJK", "ABCDEFGHI..."},
    };
    for (const Case& c : cases) EXPECT_EQ(shortName(c.name, 10), c.shown) << c.name;
}
