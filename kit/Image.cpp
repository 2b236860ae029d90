/*
 * Turns image descriptions from the skin into pixels drawn on a Qt painter. Drawing parses the
 * description, lays an optional second attribute list over it, fetches the decoded image and
 * paints it either stretched whole or cut into nine parts. Decoded images are kept in a
 * process-wide map keyed by normalised lower-case name, and failed loads are kept there as well. A
 * second set remembers which failures were already printed, so the two can be cleared separately.
 */
#include "kit/Image.h"

#include <QPainter>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <memory>

#include "kit/PaintManager.h"
#include "kit/Resources.h"
#include "kit/Types.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace kit {

namespace {

// A null entry means the load was tried and failed, while an absent key means it was not tried
// yet. The map is created on first use and not destroyed at exit, so it stays usable during static
// destruction.
std::map<std::string, std::unique_ptr<ImageData>>& Cache() {
    static auto* c = new std::map<std::string, std::unique_ptr<ImageData>>;
    return *c;
}

std::set<std::string>& ReportedMisses() {
    static auto* r = new std::set<std::string>;
    return *r;
}

}  // namespace

// This frees the images, so pointers handed out earlier by LoadSkinImage must not be used
// afterwards. Names already reported stay silent until the set below is cleared too.
void ClearImageCache() { Cache().clear(); }
void ForgetReportedImages() { ReportedMisses().clear(); }

// Failure is signalled by a null image with zero width and height, so callers test image.isNull().
ImageData DecodeImage(const std::uint8_t* data, std::size_t size) {
    ImageData out;
    // The decoder takes the length as an int, so a larger size has to be refused before the cast.
    if (!data || size == 0 || size > 0x7FFFFFFF) return out;
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &n, 4);
    if (!px) return out;
    // The last argument of the load forces four channels, hence a row stride of w * 4. This QImage
    // merely wraps px, so the pixels may be freed only after the conversion has made its own
    // buffer.
    QImage img(px, w, h, w * 4, QImage::Format_RGBA8888);
    out.image = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);  // deep copy
    stbi_image_free(px);
    out.width = w;
    out.height = h;
    return out;
}

const ImageData* LoadSkinImage(std::string_view file) {
    // Spellings that differ in case or normalise to the same path share one entry. An empty name
    // returns null without being cached or reported.
    const std::string key = Lower(Skin::Normalise(file));
    if (key.empty()) return nullptr;
    auto& cache = Cache();
    auto it = cache.find(key);
    if (it != cache.end()) return it->second ? it->second.get() : nullptr;
    auto bytes = Skin::ReadFile(file);
    std::unique_ptr<ImageData> img;
    std::string why;
    if (bytes) {
        ImageData d = DecodeImage(bytes->data(), bytes->size());
        if (!d.image.isNull()) img = std::make_unique<ImageData>(std::move(d));
        else why = "not a PNG, JPEG or BMP image";
    } else {
        why = Skin::LastError();
    }
    // Said once per name: a missing image is looked up at every paint of its control,
    // and again after each rebuild of the windows.
    if (!img && ReportedMisses().insert(key).second)
        std::fprintf(stderr, "kit: image \"%s\" could not be loaded: %s\n", std::string(file).c_str(), why.c_str());
    // The pointer is taken before the move. Moving the unique_ptr does not relocate the ImageData,
    // so the result stays valid until the entry is cleared.
    const ImageData* result = img.get();
    cache[key] = std::move(img);  // a miss is remembered too
    return result;
}

namespace {

// Writes just the attributes it finds, so a second call on the same description overlays the
// first. Parsing stops at the first malformed pair and keeps what came before: "file='a.png'
// fade=128" sets the file, then stops at the unquoted 1 and leaves fade at 255. Unknown names are
// skipped.
void ApplyPairs(std::string_view text, ImageDescription& d) {
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const std::size_t ns = i;
        while (i < text.size() && text[i] != '=' && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const std::string_view name = text.substr(ns, i - ns);
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= text.size() || text[i] != '=') break;
        ++i;
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= text.size() || (text[i] != '\'' && text[i] != '"')) break;
        const char q = text[i++];
        const std::size_t vs = i;
        while (i < text.size() && text[i] != q) ++i;
        if (i >= text.size()) break;
        const std::string_view value = text.substr(vs, i - vs);
        ++i;
        Rect r;
        // A rectangle that does not parse leaves the earlier value in place. Fade is clamped, so
        // 300 becomes 255.
        if (EqualsNoCase(name, "file") || EqualsNoCase(name, "res")) d.file = value;
        else if (EqualsNoCase(name, "source")) { if (ParseRect(value, r)) d.source = r; }
        else if (EqualsNoCase(name, "dest")) { if (ParseRect(value, r)) d.dest = r; }
        else if (EqualsNoCase(name, "corner")) { if (ParseRect(value, r)) d.corner = r; }
        else if (EqualsNoCase(name, "fade")) d.fade = std::clamp(ParseInt(value, 255), 0, 255);
    }
}

}  // namespace

bool ParseImageDescription(std::string_view text, ImageDescription& out) {
    out = ImageDescription{};
    // Any '=' makes the text an attribute list, so a plain file name must not contain one.
    // Otherwise the whole trimmed text is the name, inner spaces included.
    if (text.find('=') == std::string_view::npos) {
        std::size_t a = 0, b = text.size();
        while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
        while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
        out.file = text.substr(a, b - a);
    } else {
        ApplyPairs(text, out);
    }
    return !out.file.empty();
}

namespace {

void DrawPart(QPainter& p, const QImage& img, const QRect& dst, const QRect& src) {
    // Nine-patch cells may be empty: corner '4,0,4,0' gives top and bottom rows of zero height,
    // which are dropped here.
    if (dst.width() <= 0 || dst.height() <= 0 || src.width() <= 0 || src.height() <= 0) return;
    p.drawImage(dst, img, src);
}

}  // namespace

bool DrawImageDescription(QPainter& painter, PaintManager* manager, const Rect& controlRect,
                          std::string_view description, std::string_view modify) {
    ImageDescription d;
    if (!ParseImageDescription(description, d)) return false;
    // The overlay may replace the file too, so it has to be applied before the image is loaded.
    if (!modify.empty()) ApplyPairs(modify, d);
    const ImageData* img = LoadSkinImage(d.file);
    if (!img) return false;
    auto scale = [manager](int v) { return manager ? manager->Scale(v) : v; };
    Rect src = d.source.value_or(Rect{0, 0, img->width, img->height});
    // Clips the source to the image, so a rectangle reaching past the edge draws just the part
    // that exists, stretched over the full destination.
    src = src.Intersect({0, 0, img->width, img->height});
    if (src.IsEmpty()) return false;
    Rect dst = controlRect;
    // The right and bottom of dest are offsets from the control's top-left too, not sizes.
    // Unscaled, a control at left 100 with dest '2,2,42,22' is painted from x 102 to 142.
    if (d.dest) {
        dst = {controlRect.left + scale(d.dest->left), controlRect.top + scale(d.dest->top),
               controlRect.left + scale(d.dest->right), controlRect.top + scale(d.dest->bottom)};
    }
    if (dst.IsEmpty()) return false;
    // Saved after the last early return, so the restore below always matches it and the hint and
    // opacity do not leak into later painting.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (d.fade < 255) painter.setOpacity(d.fade / 255.0);
    const Rect& c = d.corner;
    if (c.left == 0 && c.top == 0 && c.right == 0 && c.bottom == 0) {
        DrawPart(painter, img->image, QRect(dst.left, dst.top, dst.Width(), dst.Height()),
                 QRect(src.left, src.top, src.Width(), src.Height()));
    } else {
        // Nine-patch: corners keep their (scaled) size, edges and centre stretch.
        const int sl = c.left, st = c.top, sr = c.right, sb = c.bottom;
        // Limits the corners when the target is small, so they cannot overlap. With a width of 10
        // and scaled corners of 8, dl becomes 5 and dr takes the remaining 5, leaving an empty
        // middle.
        const int dl = std::min(scale(sl), dst.Width() / 2), dt = std::min(scale(st), dst.Height() / 2);
        const int dr = std::min(scale(sr), dst.Width() - dl), db = std::min(scale(sb), dst.Height() - dt);
        // Four cut positions per axis bound three cells. A source from 0 to 40 with corners of 4
        // is cut at 0, 4, 36 and 40; source cuts use unscaled corners, target cuts the scaled and
        // limited ones.
        const int sx[4] = {src.left, src.left + sl, src.right - sr, src.right};
        const int sy[4] = {src.top, src.top + st, src.bottom - sb, src.bottom};
        const int dx[4] = {dst.left, dst.left + dl, dst.right - dr, dst.right};
        const int dy[4] = {dst.top, dst.top + dt, dst.bottom - db, dst.bottom};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                DrawPart(painter, img->image, QRect(dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]),
                         QRect(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]));
    }
    painter.restore();
    return true;
}

}  // namespace kit
