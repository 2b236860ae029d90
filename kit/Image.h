#pragma once
// Skin images and the image-description syntax.
//
// A description is either a plain file name ("btn.png") or a list of attributes:
//     file='btn.png' source='0,0,40,20' dest='2,2,42,22' corner='4,4,4,4' fade='128'
//     res='btn.png' restype='PNG'     ("res" is "file"; the resource type is ignored)
//  - source: the part of the image used (image pixels; default the whole image);
//  - dest: where it goes, relative to the control's top-left (skin units, scaled);
//    default the whole control;
//  - corner: nine-patch edges (image pixels, drawn scaled): the corners keep their size,
//    the edges and the centre stretch;
//  - fade: 0..255 opacity.
#include <optional>
#include <string>
#include <string_view>

#include <QImage>

#include "kit/Types.h"

class QPainter;

namespace kit {

class PaintManager;

struct ImageData {
    QImage image;  // premultiplied ARGB
    int width = 0, height = 0;
};

struct ImageDescription {
    std::string file;
    std::optional<Rect> source, dest;
    Rect corner;
    int fade = 255;
};

// False when there is no file in the description.
bool ParseImageDescription(std::string_view text, ImageDescription& out);
// Decodes PNG/JPEG/BMP bytes (stb_image). Null image when they are not an image.
ImageData DecodeImage(const std::uint8_t* data, std::size_t size);
// The image of a skin file, cached until Skin::Term. Null when missing or undecodable;
// why is said on standard error, once per name until Skin::Reset.
const ImageData* LoadSkinImage(std::string_view file);
// Draws `description` into `controlRect` (device pixels); `modify` is a second
// attribute list applied over it. False when nothing was drawn.
bool DrawImageDescription(QPainter& painter, PaintManager* manager, const Rect& controlRect,
                          std::string_view description, std::string_view modify = {});

}  // namespace kit
