#pragma once
// Labels in every script the game speaks: a label is cut into runs of one writing system each
// (Devanagari, Gujarati, Latin), every run is shaped by HarfBuzz in a font that has its letters,
// told the run's script, direction and language, and the runs are set side by side on common
// baselines, wrapped at spaces. Conjuncts, reph and vowel signs come out as HarfBuzz forms them,
// and Marathi gets its own forms of श and ल. A label that is all Latin is drawn by SDL_ttf exactly
// as it always was.
//
// The Indian scripts' runs are shaped by HarfBuzz and drawn by FreeType here rather than through
// SDL_ttf: SDL_ttf 2.20 sets a font's script and direction but not the language, and without it
// HarfBuzz gives Marathi the Hindi letter forms. The glyphs are drawn as SDL_ttf draws its own
// (light hinting, 8-bit coverage at the positions HarfBuzz gives).
//
// The fonts of the Indian scripts are Noto Sans Devanagari and Noto Sans Gujarati (Debian's
// fonts-noto-core), found through fontconfig; without them a line says so in the log and those
// labels are drawn with the Latin font.
#include <SDL.h>
#include <SDL_ttf.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/language.h"
#include "platform/ui.h"

typedef struct _FcConfig FcConfig;

namespace platform {

// A stretch of a label in one script, as byte offsets into its UTF-8 text.
struct ScriptRun {
    Script script;
    size_t begin;
    size_t end;
    bool operator==(const ScriptRun&) const = default;
};

// Whether the font of a script has a glyph for a character.
using GlyphCover = std::function<bool(Script, char32_t)>;
// Cuts a label into script runs. Letters and signs of Devanagari and Gujarati make runs of theirs,
// other letters Latin ones; spaces, digits and punctuation stay in the run they are in (or the
// one they start) when its font has them, else they go to the Latin font.
std::vector<ScriptRun> scriptRuns(std::string_view utf8, const GlyphCover& covers);
// True when the text has any letter outside the Latin font's scripts.
bool needsScriptFonts(std::string_view utf8);
// The ISO 15924 name HarfBuzz knows a script by ("Deva").
const char* scriptTag(Script script);

// Where a script's fonts are; empty paths when fontconfig has none that covers the script.
struct ScriptFontFiles {
    std::string regular;
    std::string bold;
    bool found() const { return !bold.empty() || !regular.empty(); }
};
// Asks fontconfig (`config`, or the process's own when null) for the script's Noto Sans fonts.
ScriptFontFiles findScriptFonts(Script script, FcConfig* config = nullptr);

// The fonts of the labels, opened at every size they are drawn at, and the layout of a label.
class LabelFonts {
  public:
    // latinBold: the Latin font's bold face (its regular sibling "X.ttf" beside "X-Bold.ttf" is used
    // for labels that are not bold, when present). Throws RenderError when it cannot be opened.
    explicit LabelFonts(const std::string& latinBold);
    ~LabelFonts();
    LabelFonts(const LabelFonts&) = delete;
    LabelFonts& operator=(const LabelFonts&) = delete;

    // The label, white on transparent, wrapped at wrapPx (0: only at line breaks), each line
    // aligned in the label's width. Null when it cannot be laid out (TTF_GetError says why).
    SDL_Surface* render(const std::string& text, int px, bool bold, int wrapPx, TextAlign align);
    // The lines a label is wrapped into, as byte ranges of its text (the Indian scripts' path;
    // an all-Latin label is wrapped by SDL_ttf itself).
    std::vector<std::pair<size_t, size_t>> lines(const std::string& text, int px, bool bold, int wrapPx);

    // The vertical measures of the font a script's runs are drawn with at px (the Latin one when
    // the script has no font of its own: ownFont false), in pixels.
    struct Metrics {
        int ascent = 0;
        int descent = 0;  // below the baseline, positive
        int lineSkip = 0;
        bool ownFont = false;
    };
    Metrics metrics(Script script, int px, bool bold);
    // The pixel size a script's own font is opened at for a label of px: the Indian scripts' letters
    // are drawn a little larger, to read as large as the Latin ones beside them.
    static int pixelsFor(Script script, int px);

  private:
    struct Face {
        std::string path;
        bool fallsBack = false;  // the script has no font of its own: the Latin one draws it
    };
    struct ScriptFont;  // a script's own font at one size: FreeType face and HarfBuzz font
    const Face& face(Script script, bool bold);
    TTF_Font* latinFont(int px, bool bold);
    // The script's own font, or null when the Latin one draws it.
    ScriptFont* scriptFont(Script script, int px, bool bold);
    bool covers(Script script, char32_t c, int px, bool bold);
    int pieceWidth(Script script, const std::string& piece, int px, bool bold);
    void drawPiece(Script script, const std::string& piece, int px, bool bold, SDL_Surface* out, int x,
                   int baseline);
    int width(const std::string& text, size_t begin, size_t end, const std::vector<ScriptRun>& runs, int px,
              bool bold);
    SDL_Surface* renderRuns(const std::string& text, int px, bool bold, int wrapPx, TextAlign align);

    std::string mLatinBold;
    std::string mLatinRegular;
    std::map<std::pair<Script, bool>, Face> mFaces;
    std::map<std::pair<std::string, int>, TTF_Font*> mOpened;  // Latin, by file and size; owned
    std::map<std::pair<std::string, int>, std::unique_ptr<ScriptFont>> mScriptFonts;  // by file and size
    bool mTtf = false;
    void* mFreeType = nullptr;  // the FreeType library of the script fonts, opened when first needed
};

}  // namespace platform
