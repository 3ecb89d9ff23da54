#include "picture/Orientation.h"

#include <cstring>
#include <vector>

namespace kestrova {

bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

void TurnUpright(const Bitmap& stored, int orientation, Bitmap& upright) {
    const int w = stored.Width(), h = stored.Height();
    const bool swaps = SwapsSides(orientation);
    upright.Reset(swaps ? h : w, swaps ? w : h, PixelFormat::Rgb24);
    std::vector<uint8_t> expanded;
    if (stored.Format() == PixelFormat::Indexed8) expanded.resize(static_cast<size_t>(w) * 3);
    // Walk the stored rows once each, so a picture is read in order whichever way it turns.
    for (int sy_row = 0; sy_row < h; ++sy_row) {
        const uint8_t* row = stored.Row(sy_row);
        if (!expanded.empty()) {
            ExpandIndexedRow(row, stored.Palette(), expanded.data(), w);
            row = expanded.data();
        }
        for (int sx_col = 0; sx_col < w; ++sx_col) {
            // Where the stored pixel lands upright. Upright (x, y) is stored at: 2 (w-1-x, y),
            // 3 (w-1-x, h-1-y), 4 (x, h-1-y), 5 (y, x), 6 (y, h-1-x), 7 (w-1-y, h-1-x),
            // 8 (w-1-y, x).
            int x = 0, y = 0;
            switch (orientation) {
                case 2: x = w - 1 - sx_col, y = sy_row; break;
                case 3: x = w - 1 - sx_col, y = h - 1 - sy_row; break;
                case 4: x = sx_col, y = h - 1 - sy_row; break;
                case 5: x = sy_row, y = sx_col; break;
                case 6: x = h - 1 - sy_row, y = sx_col; break;
                case 7: x = h - 1 - sy_row, y = w - 1 - sx_col; break;
                case 8: x = sy_row, y = w - 1 - sx_col; break;
                default: x = sx_col, y = sy_row; break;
            }
            std::memcpy(upright.Row(y) + 3 * static_cast<size_t>(x), row + 3 * sx_col, 3);
        }
    }
}

}  // namespace kestrova
