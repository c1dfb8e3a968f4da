#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

typedef struct _cairo cairo_t;

namespace mindi::server {

constexpr int AVATAR_MIN_SIZE = 16;
constexpr int AVATAR_MAX_SIZE = 512;
constexpr int AVATAR_DEFAULT_SIZE = 122;

// Which hair, beard and jewellery styles a face draws from; the two lowest bits of an avatar seed.
enum class Presentation { Feminine = 0, Masculine = 1, Neutral = 2 };

enum class HairStyle { Bald, Crop, Spiky, SidePart, Curly, Long, Bob, Bun, Ponytail };
enum class EyeStyle { Round, Happy, Sleepy };
enum class MouthStyle { Smile, Grin, Open, Smirk };
enum class FacialHair { None, Stubble, Moustache, Beard };
enum class Glasses { None, Round, Square, Shades };
enum class Headwear { None, Cap, Beanie, Headband };
enum class Neckline { Crew, VNeck, Collar, Hoodie };
enum class Backdrop { Plain, Rings, Dots, Rays };

struct Rgb {
    double mR = 0.0;
    double mG = 0.0;
    double mB = 0.0;
};

// Everything that tells one face from another, derived from the seed alone.
struct AvatarLook {
    Presentation mPresentation = Presentation::Neutral;
    Rgb mBackground;
    Rgb mSkin;
    Rgb mHairColour;
    Rgb mShirt;
    Rgb mIris;
    Rgb mAccent;  // hats, headbands, earrings
    HairStyle mHair = HairStyle::Crop;
    EyeStyle mEyes = EyeStyle::Round;
    MouthStyle mMouth = MouthStyle::Smile;
    FacialHair mFacialHair = FacialHair::None;
    Glasses mGlasses = Glasses::None;
    Headwear mHeadwear = Headwear::None;
    Neckline mNeckline = Neckline::Crew;
    Backdrop mBackdrop = Backdrop::Plain;
    double mFaceWidth = 22.0;  // half widths in a 100 x 100 design square
    double mFaceHeight = 25.0;
    bool mBlush = false;
    bool mFreckles = false;
    bool mEarrings = false;
};

class AvatarError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::uint64_t avatarSeedWith(std::uint64_t hash, Presentation presentation);
Presentation presentationOf(std::uint64_t seed);

AvatarLook makeAvatarLook(std::uint64_t seed);

// Draws the bust centred in a width x height area at the context's origin; the backdrop fills it all.
void paintAvatar(cairo_t* cr, const AvatarLook& look, double width, double height);

// The avatar of `seed` as PNG bytes. Sizes are clamped by the caller; throws AvatarError on failure.
std::string renderAvatarPng(std::uint64_t seed, int width, int height);

}  // namespace mindi::server
