/*
 * Picks the drawing routine by bit count: 32 goes to DrawBlended, the rest to DrawPlain.
 */
#include "image/cpng.h"
#include "render/draw.h"

namespace orvane {

void cPNG::DrawToDC(gdi::HDC hDC, std::int32_t X, std::int32_t Y) const {
    if (bitmap_.Header.biBitCount == 32) {
        DrawBlended(hDC, X, Y, bitmap_);
    } else {
        DrawPlain(hDC, X, Y, bitmap_);
    }
}

} // namespace orvane
