#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conversion/ConversionPlanning.h"
#include "conversion/ConversionWorkspace.h"
#include "conversion/ImageConversion.h"
#include "core/AtomicFileWriter.h"
#include "core/OutputFolder.h"
#include "readers/PictureReader.h"
#include "writers/OutputFormat.h"

namespace kestrova {

// One output to make of a source: the format it is written in and which of the planned sizes
// it is made from.
struct OutputToMake {
    OutputFormat format = OutputFormat::Jpeg;
    size_t size = 0;
};

// Each output as soon as it is encoded: which it is (its place among the outputs), its bytes, the
// quality it was written with, and for a JPEG XL output of a JPEG kept without loss whether the
// JPEG's coefficients were stored.
using Reconstruction = FileConversionResult::Reconstruction;
using DeliverOutput =
    std::function<void(size_t output, const std::vector<uint8_t>& bytes, int quality,
                       const std::optional<Reconstruction>& reconstruction)>;

// A file's result as far as its source goes: its size and the bytes read.
FileConversionResult ResultOfSource(const SourceHeader& source);

// The source file's modification time, when the options keep it for the outputs.
std::optional<timespec> KeptModificationTime(const std::string& input,
                                             const ConversionOptions& options);

// Writes an output's bytes to `where`: replacing the file atomically, or under its temporary
// name with `defer_commit` (returned, for the run to commit).
std::optional<PendingOutput> WriteOutput(const OutputLocation& where,
                                         const std::vector<uint8_t>& data,
                                         const std::optional<timespec>& modification_time,
                                         const ConversionOptions& options);

// The one way outputs are made of an opened source, be they a single output or an image set
// (a single output is a set of one):
// 1. the colours are planned and the metadata to keep chosen for each size;
// 2. a lossless JPEG XL output of a JPEG source that would be the source unchanged (at its
//    size, unturned, its colours as stored) stores the JPEG's coefficients as they are, the
//    whole file kept with them, and needs no decoding; others say why not (resized, turned
//    upright, colours converted, a JPEG form JPEG XL has no room for) and are made of pixels;
// 3. the memory the rest will hold is asked for (ConversionMemory.h) before anything large is
//    allocated: "Out of system resources" when it cannot be had;
// 4. the source is decoded once: its rows go to one resampler per size and kind of target,
//    with transparency kept for the formats that keep it (`keep_alpha`) and put on the
//    background for the others, from the same rows either way. A lone JPEG output that needs
//    no turning and no size limit is encoded row by row as it is made, so that neither picture
//    is ever whole; otherwise each target is held whole and turned upright;
// 5. each output is encoded by its format's writer and handed to `deliver`; a JPEG output
//    becomes the image object's compressed data with its settings (the window's object keeps
//    the quality of the last file), and an empty JPEG target gives an empty stream where the
//    other formats raise "the new size W x H has no pixels".
// Returns the warnings in the order they are said.
std::vector<std::string> ConvertToOutputs(ConversionWorkspace& workspace, PictureReader& reader,
                                          const ConversionOptions& options,
                                          const std::vector<PlannedTarget>& sizes,
                                          const std::vector<OutputToMake>& outputs,
                                          const DeliverOutput& deliver);

}  // namespace kestrova
