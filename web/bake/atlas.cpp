/*
 * Lays sprites out on atlas pages, paints those pages and encodes them as WebP, and describes the
 * result as JSON. pack only decides positions; composePage then copies pixels to them, so it must
 * be given the sprite list that pack saw, in the same order. Page numbers tie the steps together:
 * they index the layout's width, height and group vectors, and layoutJson expects its file names
 * in that order. shrink and preferLossless stand apart from the layout and work on single
 * pictures.
 */
#include "atlas.h"

#include <webp/encode.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <numeric>

namespace bake {

namespace {

// A horizontal strip of a shared page, filled from left to right. Its height is set by its first
// sprite and doesn't grow.
struct Shelf {
    int page = 0;
    int y = 0;
    int height = 0;
    int x = 0;  // next free column
};

}  // namespace

// First fit: a sprite goes on the earliest shelf of its group with room, else on a new shelf on
// the earliest page with height left, else on a new page. With pageSize 100, a 46x30 sprite takes
// 50x34 with padding and opens a shelf at y 0; a 46x20 one takes 50x24 and fills that shelf to x
// 100; a 10x10 one then opens a shelf at y 34.
AtlasLayout pack(const std::vector<std::pair<std::string, Rgba>>& sprites, int pageSize,
                 const std::vector<int>& groups) {
    auto groupOf = [&](size_t i) { return i < groups.size() ? groups[i] : 0; };
    AtlasLayout layout;
    layout.pageSize = pageSize;
    layout.placements.resize(sprites.size());
    std::vector<size_t> order(sprites.size());
    std::iota(order.begin(), order.end(), 0);
    // Tallest first, then widest, then by name, so the same sprites always give the same pages.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        // Group comes before height, so page numbers run in ascending group order.
        if (groupOf(a) != groupOf(b)) return groupOf(a) < groupOf(b);
        const Rgba& ra = sprites[a].second;
        const Rgba& rb = sprites[b].second;
        if (ra.height != rb.height) return ra.height > rb.height;
        if (ra.width != rb.width) return ra.width > rb.width;
        return sprites[a].first < sprites[b].first;
    });

    std::vector<Shelf> shelves;
    std::vector<int> pageUsedHeight;  // per shared page; -1 for a page of its own
    auto grow = [&](int page, int right, int bottom) {
        layout.pageWidths[page] = std::max(layout.pageWidths[page], right);
        layout.pageHeights[page] = std::max(layout.pageHeights[page], bottom);
    };
    // The four vectors must grow together, because the returned page number indexes all of them.
    auto newPage = [&](bool own, int group) {
        layout.pageGroups.push_back(group);
        layout.pageWidths.push_back(0);
        layout.pageHeights.push_back(0);
        pageUsedHeight.push_back(own ? -1 : 0);
        return static_cast<int>(layout.pageWidths.size()) - 1;
    };

    for (size_t i : order) {
        const Rgba& r = sprites[i].second;
        const int w = r.width + 2 * PADDING, h = r.height + 2 * PADDING;
        Placement& p = layout.placements[i];
        p.name = sprites[i].first;
        p.width = r.width;
        p.height = r.height;
        // Without this branch an oversized sprite would get a shelf running past the page limit.
        // The -1 mark keeps later sprites off its page.
        if (w > pageSize || h > pageSize) {
            p.page = newPage(true, groupOf(i));
            p.x = p.y = PADDING;
            grow(p.page, w, h);
            continue;
        }
        Shelf* fit = nullptr;
        for (Shelf& s : shelves)
            if (layout.pageGroups[s.page] == groupOf(i) && s.x + w <= pageSize && h <= s.height) {
                fit = &s;
                break;
            }
        if (!fit) {
            int page = -1;
            for (size_t pg = 0; pg < pageUsedHeight.size(); ++pg)
                if (pageUsedHeight[pg] >= 0 && layout.pageGroups[pg] == groupOf(i) &&
                    pageUsedHeight[pg] + h <= pageSize) {
                    page = static_cast<int>(pg);
                    break;
                }
            if (page < 0) page = newPage(false, groupOf(i));
            // Shelves stack downwards, so the page's used height is where the next one starts.
            shelves.push_back({page, pageUsedHeight[page], h, 0});
            pageUsedHeight[page] += h;
            // This pointer is good only until the next push_back, so it is looked up afresh for
            // each sprite.
            fit = &shelves.back();
        }
        p.page = fit->page;
        p.x = fit->x + PADDING;
        p.y = fit->y + PADDING;
        fit->x += w;
        grow(p.page, fit->x, fit->y + h);
    }
    return layout;
}

// Throws std::out_of_range for a page the layout doesn't have.
Rgba composePage(const AtlasLayout& layout, int page,
                 const std::vector<std::pair<std::string, Rgba>>& sprites) {
    Rgba out;
    out.width = layout.pageWidths.at(page);
    out.height = layout.pageHeights.at(page);
    out.pixels.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
    for (size_t i = 0; i < layout.placements.size(); ++i) {
        const Placement& p = layout.placements[i];
        if (p.page != page) continue;
        const Rgba& src = sprites[i].second;
        for (int y = -PADDING; y < src.height + PADDING; ++y) {
            // Coordinates in the padding clamp to the nearest edge pixel: for a sprite 10 high, y
            // of -2 reads row 0 and y of 11 reads row 9.
            const int sy = std::clamp(y, 0, src.height - 1);
            for (int x = -PADDING; x < src.width + PADDING; ++x) {
                const int sx = std::clamp(x, 0, src.width - 1);
                const uint8_t* s = &src.pixels[(static_cast<size_t>(sy) * src.width + sx) * 4];
                uint8_t* d = &out.pixels[(static_cast<size_t>(p.y + y) * out.width + (p.x + x)) * 4];
                std::memcpy(d, s, 4);
            }
        }
    }
    return out;
}

std::vector<uint8_t> encodeWebp(const Rgba& picture, bool lossless, int effort, float quality) {
    WebPConfig config;
    // In lossless mode libwebp reads quality as compression effort, not fidelity, so the caller's
    // quality is ignored there.
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, lossless ? 60.0f : std::clamp(quality, 0.0f, 100.0f)))
        return {};
    config.lossless = lossless ? 1 : 0;
    config.method = std::clamp(effort, 0, 6);
    config.exact = 0;  // colours under full transparency may change: nothing shows them
    WebPPicture pic;
    if (!WebPPictureInit(&pic)) return {};
    // Must be set before the import, which uses it to choose between ARGB and YUV storage.
    pic.use_argb = 1;
    pic.width = picture.width;
    pic.height = picture.height;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &writer;
    std::vector<uint8_t> out;
    // The bytes are copied out before the writer's buffer is freed below; a failed import or
    // encode leaves the result empty.
    if (WebPPictureImportRGBA(&pic, picture.pixels.data(), picture.width * 4) && WebPEncode(&config, &pic))
        out.assign(writer.mem, writer.mem + writer.size);
    WebPPictureFree(&pic);
    WebPMemoryWriterClear(&writer);
    return out;
}

Rgba shrink(const Rgba& picture, int factor) {
    factor = std::max(1, factor);
    Rgba out;
    // Rounding up keeps leftover columns: width 5 at factor 2 gives 3, the last block being one
    // column wide.
    out.width = (picture.width + factor - 1) / factor;
    out.height = (picture.height + factor - 1) / factor;
    out.pixels.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            uint64_t sum[4] = {0, 0, 0, 0};
            int count = 0;
            for (int sy = y * factor; sy < std::min(picture.height, (y + 1) * factor); ++sy)
                for (int sx = x * factor; sx < std::min(picture.width, (x + 1) * factor); ++sx) {
                    const uint8_t* p = &picture.pixels[(static_cast<size_t>(sy) * picture.width + sx) * 4];
                    // An opaque red pixel beside a clear black one sums to 65025 red over 255
                    // alpha, so red stays 255 while alpha averages to 128.
                    for (int c = 0; c < 3; ++c) sum[c] += uint64_t(p[c]) * p[3];
                    sum[3] += p[3];
                    ++count;
                }
            uint8_t* q = &out.pixels[(static_cast<size_t>(y) * out.width + x) * 4];
            // A fully transparent block has no weight to divide by and keeps the zeros from
            // assign.
            if (sum[3] > 0)
                for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>((sum[c] + sum[3] / 2) / sum[3]);
            q[3] = static_cast<uint8_t>((sum[3] + count / 2) / std::max(1, count));
        }
    return out;
}

// Encodes the sprite both ways and compares sizes. Lossless may be up to 30 % larger: against 1000
// lossy bytes, 1300 passes and 1301 doesn't. If only the lossy encode fails, lossless wins; if
// lossless fails, the answer is false.
bool preferLossless(const Rgba& sprite) {
    std::vector<uint8_t> exact = encodeWebp(sprite, true, 0);
    std::vector<uint8_t> lossy = encodeWebp(sprite, false, 2);
    // Crisp edges are worth a little; noise (the felt, the wood) is not worth several times the bytes.
    return !exact.empty() && (lossy.empty() || exact.size() * 10 <= lossy.size() * 13);
}

std::string layoutJson(const AtlasLayout& layout, float scale, const std::vector<std::string>& pageFiles,
                       const std::vector<std::string>& smallFiles) {
    // The ordered variant writes keys in insertion order, so the same layout gives the same text.
    nlohmann::ordered_json doc;
    doc["scale"] = scale;
    doc["pages"] = nlohmann::ordered_json::array();
    for (size_t i = 0; i < pageFiles.size(); ++i) {
        nlohmann::ordered_json page = {{"file", pageFiles[i]}};
        if (i < smallFiles.size()) page["small"] = smallFiles[i];
        page["width"] = layout.pageWidths[i];
        page["height"] = layout.pageHeights[i];
        doc["pages"].push_back(std::move(page));
    }
    nlohmann::ordered_json sprites = nlohmann::ordered_json::object();
    // Sprites are keyed by name, so a repeated name keeps only its last placement.
    for (const Placement& p : layout.placements) sprites[p.name] = {p.page, p.x, p.y, p.width, p.height};
    doc["sprites"] = std::move(sprites);
    return doc.dump() + "\n";
}

}  // namespace bake
