#pragma once

#include "conversion/AreaResample.h"
#include "conversion/Bitmap.h"
#include "conversion/TJPEGImage.h"
#include "conversion/TargetSize.h"
#include "localisation/LanguageCatalogue.h"

namespace kestrova {

// The options of one file's conversion, read from the controls at the moment of the call.
struct ConversionOptions {
    SizeOptions size;
    bool change_quality = false;  // "change compression quality" ticked
    int quality_position = 20;    // the quality slider, 0 to 100
    int encoding_index = 0;       // 1 selects progressive encoding; 0 or -1 standard
};

// The conversion of the loaded file:
// 1. compute the target size (all checks before anything is decoded);
// 2. size the target bitmap (truncated width, then height); it is made anew only when its size
//    changes;
// 3. decode the image (memory for the whole picture must be there, as for any decode) and
//    area-average it onto the target as it is decoded: each band of decoded rows is resampled
//    as soon as the target rows it completes are known, so `source` holds only the rows still
//    needed (a few dozen for a usual reduction) rather than the whole photograph. The result
//    is that of decoding whole, then resampling;
// 4. hand the target to the image, with the slider's quality only when asked for (otherwise
//    the image keeps the quality it has: 90 until a file is converted with the box ticked) and
//    progressive encoding exactly when the encoding index is 1;
// 5. compress. An empty target gives empty compressed data.
// Errors are raised to the caller; nothing is caught.
void ProcessImage(TJPEGImage& image, Bitmap& source, Bitmap& target, AreaResampler& resampler,
                  const ConversionOptions& options, const LanguageCatalogue& catalogue);

}  // namespace kestrova
